// Picture files in and out. Every fixture is made here at run time, so each case is exactly the bytes
// it claims to be: PNGs written byte by byte for each colour type and bit depth, JPEGs from Qt's
// writer, and byte edits of both for cut-off and damaged files.
#include "picture_file_fixture.h"
#include "platform/picture_io.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace rovidiro;

namespace {

// ---- A PNG writer of our own: stored (uncompressed) deflate blocks and unfiltered rows, so the
// samples in the file are the ones the test chose, in any colour type and bit depth.

std::uint32_t Crc32(const QByteArray& bytes) {
    // The CRC-32 that PNG prescribes, bit by bit with the reflected polynomial: it starts from all
    // ones and is complemented at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian32(QByteArray& out, std::uint32_t v) {
    // Most significant byte first, as PNG stores its numbers: 20000 is 0x4E20 and comes out as 00
    // 00 4E 20.
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 255));
}

QByteArray Chunk(const char* type, const QByteArray& data) {
    // The type is part of what the CRC covers, but the length field counts the data alone. IEND,
    // with no data, therefore has length 0 and a CRC over its four letters.
    QByteArray body(type, 4);
    body += data;
    QByteArray out;
    PutBigEndian32(out, std::uint32_t(data.size()));
    out += body;
    PutBigEndian32(out, Crc32(body));
    return out;
}

QByteArray ZlibStored(const QByteArray& raw) {
    // Two bytes of zlib header, then the stored blocks, then the Adler-32 checksum of the raw
    // bytes. The explicit length keeps the literal's terminating zero out.
    QByteArray out("\x78\x01", 2);
    // The two Adler-32 sums: a starts at 1 and adds up the bytes, b adds up the values of a, both
    // modulo 65521.
    std::uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<unsigned char>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    qsizetype at = 0;
    // The loop body runs at least once, so empty input still gives one final block of length 0; a
    // deflate stream without a final block would be incomplete.
    do {
        // A stored block has a 16-bit length, so longer data is split: 70000 bytes become blocks
        // of 65535 and 4465, and only the second carries the final flag.
        const unsigned n = unsigned(std::min<qsizetype>(65535, raw.size() - at));
        out.append(char(at + n == unsigned(raw.size()) ? 1 : 0)); // final block flag, stored type
        // The length goes in low byte first, followed by its one's complement, which a decoder
        // checks. For 21 bytes that is 15 00 EA FF.
        out.append(char(n & 255));
        out.append(char(n >> 8));
        out.append(char(~n & 255));
        out.append(char((~n >> 8) & 255));
        out += raw.mid(at, n);
        at += n;
    } while (at < raw.size());
    // Unlike the block lengths, the checksum is stored high byte first, with b in the upper half.
    PutBigEndian32(out, (b << 16) | a);
    return out;
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Nothing is checked here on purpose: the tests pass zero widths, a depth of 3 and sides of
// 100000, and still get a chunk with a correct CRC, so that a refusal is due to the values.
QByteArray Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType) {
    QByteArray d;
    PutBigEndian32(d, width);
    PutBigEndian32(d, height);
    d.append(char(depth));
    d.append(char(colourType));
    d.append(QByteArray(3, '\0')); // deflate, adaptive filtering, no interlace
    return Chunk("IHDR", d);
}

// rows: the packed samples of each row, without the filter byte.
QByteArray MakePng(int width, int height, int depth, int colourType, const std::vector<QByteArray>& rows,
                   const QByteArray& chunksBeforeData = {}) {
    // Puts filter type 0 (none) in front of each row, so the decoder returns the samples
    // unchanged. The number of rows is not compared with the height; the zero-width case passes
    // none.
    QByteArray raw;
    for (const QByteArray& row : rows) raw += '\0' + row;
    return kPngSignature + Ihdr(std::uint32_t(width), std::uint32_t(height), depth, colourType) +
           chunksBeforeData + Chunk("IDAT", ZlibStored(raw)) + Chunk("IEND", {});
}

// ---- Pictures through Qt's writers.

QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's own default in place, for formats and tests where it
    // does not matter.
    if (quality >= 0) writer.setQuality(quality);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot stand in
    // a function that returns bytes.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // Each position has its own mix of red and green, while blue stays at 128. The division rounds
    // down, so the last column stops short of full red: at width 64 it is 63 * 255 / 64 = 251.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

QImage Flat(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// ---- Expected values.

struct Rgba8 {
    int r, g, b, a;
};

// A transparent pixel shows its colour laid on white.
TRGB24 OverWhite(Rgba8 c) {
    // Mixes the colour with white by its alpha and rounds once at the end: black with alpha 128
    // becomes 255 * 127 / 255 = 127. Alpha 0 gives 255 for any colour, and alpha 255 gives the
    // colour itself.
    const auto over = [&](int v) {
        return std::uint8_t(std::lround((v * c.a + 255.0 * (255 - c.a)) / 255.0));
    };
    // TRGB24 is initialised blue, green, red, the reverse of Rgba8.
    return {over(c.b), over(c.g), over(c.r)};
}

std::string Show(TRGB24 p) {
    return "(B " + std::to_string(p.B) + ", G " + std::to_string(p.G) + ", R " + std::to_string(p.R) + ")";
}

bool Near(TRGB24 a, TRGB24 b, int tolerance) {
    return std::abs(a.B - b.B) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.R - b.R) <= tolerance;
}

using PictureFiles = test::PictureFileTest;

// ---- Colour types and bit depths.

struct PngKind {
    const char* name;
    int colourType; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int depth;
    QImage::Format readAs; // what Qt makes of it, to show the fixture takes the path it names
};

// Samples stored for each pixel. A palette picture has one, the index, although its colour has
// four parts.
int Channels(int colourType) {
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// A sample for every pixel and channel, spread over the whole range of the depth.
unsigned Sample(int x, int y, int channel, int depth) {
    // A repeatable scramble of position and channel, with no random state, so that writing the
    // file and working out the expected pixels can rely on the same values. The arithmetic is
    // unsigned and wraps without undefined behaviour.
    const unsigned h = unsigned(x * 2654435761u ^ (y + 1) * 40503u ^ (channel + 3) * 97u);
    const unsigned v = (h ^ (h >> 13)) * 2246822519u;
    // The mask keeps the sample within its depth: 0 to 15 for 4 bits, 0 to 65535 for 16.
    return (v >> 7) & ((1u << depth) - 1);
}

// Palette entries with their alpha from the tRNS chunk (entries past it are opaque).
const Rgba8 kPalette[6] = {{255, 0, 0, 0},       {0, 200, 0, 128}, {10, 20, 230, 255},
                           {250, 250, 250, 255}, {90, 60, 30, 40}, {0, 0, 0, 255}};

struct PngFixture {
    // The file and the pixels it should show are built side by side from the same samples, so
    // neither is derived by decoding the other.
    QByteArray bytes;
    std::vector<std::vector<Rgba8>> expected; // 8-bit value of every pixel, by row
};

PngFixture MakeFixture(const PngKind& kind, int width, int height) {
    PngFixture f;
    const int channels = Channels(kind.colourType);
    // Scales a sample to 8 bits. At 16 bits, 65535 / 257 = 255. Below that the maximum divides 255
    // exactly, so nothing is lost: a 4-bit sample is multiplied by 17, and a 1-bit sample becomes
    // 0 or 255.
    const auto to8 = [&](unsigned v) {
        if (kind.depth == 16) return int(std::lround(v / 257.0));
        return int(v * 255 / ((1u << kind.depth) - 1));
    };
    std::vector<QByteArray> rows;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        std::vector<Rgba8> line;
        unsigned bits = 0, nbits = 0;
        for (int x = 0; x < width; ++x) {
            Rgba8 px{0, 0, 0, 255};
            for (int c = 0; c < channels; ++c) {
                unsigned v = Sample(x, y, c, kind.depth);
                // The palette has six entries, and an index past them would make the file invalid.
                if (kind.colourType == 3) v %= 6;
                if (kind.depth == 16) {
                    // 16-bit samples are stored high byte first.
                    row.append(char(v >> 8));
                    row.append(char(v & 255));
                } else {
                    // Packs small samples from the high bits down, so the leftmost pixel ends up
                    // highest: 4-bit samples 3 and 9 share the byte 0x39. An 8-bit sample fills
                    // the byte by itself and is written at once.
                    bits = (bits << kind.depth) | v;
                    nbits += unsigned(kind.depth);
                    if (nbits == 8) row.append(char(bits)), bits = 0, nbits = 0;
                }
                // The order of the tests matters. The first channel of grey and grey with alpha
                // sets all three colours before the alpha test is reached; the last channel counts
                // as alpha only in types 4 and 6, so the blue of plain RGB falls through to the
                // last branch.
                if (kind.colourType == 3)
                    px = kPalette[v];
                else if (channels <= 2 && c == 0)
                    px.r = px.g = px.b = to8(v);
                else if (c == channels - 1 && (kind.colourType == 4 || kind.colourType == 6))
                    px.a = to8(v);
                else
                    (c == 0 ? px.r : c == 1 ? px.g : px.b) = to8(v);
            }
            line.push_back(px);
        }
        // Every row starts on a byte boundary, so a partly filled last byte is padded with zeros
        // at its low end. Seven 4-bit samples take 28 bits: three full bytes and 4 bits that move
        // up by 4.
        if (nbits) row.append(char(bits << (8 - nbits)));
        rows.push_back(row);
        f.expected.push_back(line);
    }
    // PNG wants the palette before its transparency and both before the image data; MakePng puts
    // these chunks between IHDR and IDAT.
    QByteArray extra;
    if (kind.colourType == 3) {
        QByteArray plte, trns;
        for (const Rgba8& e : kPalette) plte.append(char(e.r)).append(char(e.g)).append(char(e.b));
        // Five alphas for six entries: the last entry has to come out opaque by PNG's rule, as the
        // table above expects.
        for (int i = 0; i < 5; ++i) trns += char(kPalette[i].a);
        extra = Chunk("PLTE", plte) + Chunk("tRNS", trns);
    }
    f.bytes = MakePng(width, height, kind.depth, kind.colourType, rows, extra);
    return f;
}

TEST_F(PictureFiles, EveryPngColourTypeAndDepthOpensAs24BitWithTransparencyOverWhite) {
    const PngKind kinds[] = {
        {"rgb8", 2, 8, QImage::Format_RGB32},          {"rgba8", 6, 8, QImage::Format_ARGB32},
        {"grey1", 0, 1, QImage::Format_Mono},          {"grey4", 0, 4, QImage::Format_Indexed8},
        {"grey8", 0, 8, QImage::Format_Grayscale8},    {"greyalpha8", 4, 8, QImage::Format_ARGB32},
        {"grey16", 0, 16, QImage::Format_Grayscale16}, {"greyalpha16", 4, 16, QImage::Format_RGBA64},
        {"rgb16", 2, 16, QImage::Format_RGBX64},       {"rgba16", 6, 16, QImage::Format_RGBA64},
        {"palette8", 3, 8, QImage::Format_Indexed8},   {"palette4", 3, 4, QImage::Format_Indexed8},
    };
    // Odd width: the rows of the 24-bit picture are padded, those of Qt's images are not.
    const int width = 7, height = 5;
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const PngFixture f = MakeFixture(kind, width, height);
        const QString path = Write(QString::fromLatin1(kind.name) + ".png", f.bytes);
        // Guards the fixture itself: if Qt read the file in another format, the case would pass
        // without testing the conversion it is named after.
        EXPECT_EQ(QImageReader(path).imageFormat(), kind.readAs);
        const Bitmap24 out = ExpectOpens(path, width, height);
        // ExpectOpens records a wrong size but does not stop the test, and the loops below would
        // then read pixels that are not there. The next kind is still tried.
        if (out.Width() != width || out.Height() != height) continue;
        // Qt brings 16-bit samples and their alpha to 8 bits before the laying on white.
        const int tolerance = kind.depth == 16 ? 1 : 0;
        // Only the first three wrong pixels are reported, so a fault in a whole picture does not
        // flood the log.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const TRGB24 want = OverWhite(f.expected[y][x]);
                if (!Near(out.Pixel(x, y), want, tolerance) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << Show(out.Pixel(x, y))
                                  << ", expected " << Show(want);
            }
    }
}

TEST_F(PictureFiles, AlphaEndsAreExact) {
    // Fully transparent is white whatever the colour; opaque is the colour; half is the midpoint.
    std::vector<QByteArray> rows{QByteArray("\x10\x80\xF0\x00"
                                            "\x10\x80\xF0\xFF"
                                            "\x00\x00\x00\x80",
                                            12)};
    // Depth 8 and colour type 6: three pixels of four bytes, which is why the row has an explicit
    // length of 12; its zero bytes would otherwise end the string early.
    const Bitmap24 out = ExpectOpens(Write("ends.png", MakePng(3, 1, 8, 6, rows)), 3, 1);
    ASSERT_EQ(out.Width(), 3);
    EXPECT_EQ(Show(out.Pixel(0, 0)), Show({255, 255, 255}));
    // Stored in the file as red 0x10, green 0x80, blue 0xF0, and shown blue first.
    EXPECT_EQ(Show(out.Pixel(1, 0)), Show({0xF0, 0x80, 0x10}));
    EXPECT_EQ(Show(out.Pixel(2, 0)), Show({127, 127, 127})); // 255 * 127 / 255
}

TEST_F(PictureFiles, OnePixelPictures) {
    const Bitmap24 png =
        ExpectOpens(Write("one.png", MakePng(1, 1, 8, 2, {QByteArray("\x0A\x14\x1E", 3)})), 1, 1);
    if (!png.IsEmpty()) {
        EXPECT_EQ(Show(png.Pixel(0, 0)), Show({30, 20, 10}));
    }
    const Bitmap24 jpg =
        ExpectOpens(Write("one.jpg", Encode(Flat(1, 1, qRgb(200, 120, 40)), "jpg", 95)), 1, 1);
    if (!jpg.IsEmpty()) {
        EXPECT_TRUE(Near(jpg.Pixel(0, 0), {40, 120, 200}, 4)) << Show(jpg.Pixel(0, 0));
    }
}

TEST_F(PictureFiles, JpegColourAndGreyOpenInTheRightChannels) {
    // Left half red, right half blue: a swap of R and B cannot hide behind the lossy coding.
    QImage halves(32, 16, QImage::Format_RGB32);
    halves.fill(qRgb(220, 30, 20));
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) halves.setPixel(x, y, qRgb(20, 40, 230));
    // The pixels checked below lie well away from the edge at column 16, where JPEG's blocks and
    // coarser colour sampling could blend the halves. The tolerance of 12 covers the coding loss
    // and is far below the difference between red and blue.
    const Bitmap24 colour = ExpectOpens(Write("halves.jpg", Encode(halves, "jpg", 95)), 32, 16);
    if (!colour.IsEmpty()) {
        EXPECT_TRUE(Near(colour.Pixel(4, 8), {20, 30, 220}, 12)) << Show(colour.Pixel(4, 8));
        EXPECT_TRUE(Near(colour.Pixel(27, 8), {230, 40, 20}, 12)) << Show(colour.Pixel(27, 8));
    }

    // A grey JPEG has one component instead of three, which Qt hands over in another image format,
    // so it needs a check of its own.
    QImage grey(16, 16, QImage::Format_Grayscale8);
    grey.fill(150);
    const QString greyPath = Write("grey.jpg", Encode(grey, "jpg", 95));
    EXPECT_EQ(QImageReader(greyPath).imageFormat(), QImage::Format_Grayscale8) << "a one-component JPEG";
    const Bitmap24 g = ExpectOpens(greyPath, 16, 16);
    if (!g.IsEmpty()) {
        for (const QPoint p : {QPoint(0, 0), QPoint(15, 15), QPoint(7, 9)})
            EXPECT_TRUE(Near(g.Pixel(p.x(), p.y()), {150, 150, 150}, 2)) << Show(g.Pixel(p.x(), p.y()));
    }
}

// ---- Files that are not pictures, or not whole ones.

TEST_F(PictureFiles, BrokenFilesAreRefusedWithTheirNameAndLeaveThePictureAsItWas) {
    const QByteArray png = Encode(Gradient(64, 48), "png");
    const QByteArray jpg = Encode(Gradient(64, 48), "jpg", 90);
    // The position found is that of the chunk's type; its length field takes the four bytes before
    // it.
    const qsizetype idat = png.indexOf("IDAT");
    // The markers of the frame header (FF C0, baseline), the Huffman tables (FF C4) and the start
    // of the scan (FF DA). The edits below count from these, so the test stops if one is not
    // found.
    const qsizetype sof = jpg.indexOf("\xFF\xC0");
    const qsizetype dht = jpg.indexOf("\xFF\xC4");
    const qsizetype sos = jpg.indexOf("\xFF\xDA");
    ASSERT_GT(idat, 0);
    ASSERT_GT(sof, 0);
    ASSERT_GT(dht, 0);
    ASSERT_GT(sos, 0);

    QByteArray damagedPng = png;
    // The type takes four bytes, so offset 12 lies eight bytes into the compressed data, past the
    // zlib header.
    damagedPng[idat + 12] = char(damagedPng[idat + 12] ^ 0x5A); // the chunk's CRC no longer matches
    QByteArray headerCrc = png;
    // Offset 29 is the sum of the signature (8), the length (4), the type (4) and the 13 bytes of
    // header data. The size fields stay correct, so the checksum alone is wrong.
    headerCrc[29] = char(headerCrc[29] ^ 1); // first byte of the IHDR CRC
    QByteArray badTables = jpg;
    // Starts after the marker and its length field, so the segment can still be skipped correctly.
    // The 26 bytes written over hold the table's class and number, its 16 code counts and the
    // first nine symbols.
    for (qsizetype i = dht + 4; i < dht + 30; ++i) badTables[i] = char(0xFF);
    QByteArray noHeight = jpg;
    // After the marker come two bytes of length and one of precision, then the height. JPEG lets a
    // height of 0 mean that it is given later in the stream, which this file does not do.
    noHeight[sof + 5] = 0, noHeight[sof + 6] = 0;

    // A reason of "." asks only that the file is refused, for faults whose wording is left to the
    // decoder. Where the text is given in full, the message has to contain it. The cuts follow the
    // formats: the last 12 bytes of a PNG are its IEND chunk, the last 2 of a JPEG its end marker.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty.png", {}, "the file is empty."},
        {"notes.png", "These are notes about a picture, not a picture.\n",
         "not a picture in a format this program reads"},
        {"signature-only.png", kPngSignature, "."},
        {"cut-in-header.png", png.left(20), "."},
        {"cut-in-data.png", png.left(png.size() / 2), "."},
        {"without-end.png", png.left(png.size() - 12), "."},
        {"damaged-data.png", damagedPng, "."},
        {"damaged-header.png", headerCrc, "."},
        {"zero-width.png", MakePng(0, 4, 8, 0, {}), "."},
        {"depth-3.png", MakePng(4, 1, 3, 0, {QByteArray(2, '\0')}), "."},
        {"cut-before-scan.jpg", jpg.left(sos), "."},
        {"cut-in-scan.jpg", jpg.left((sos + jpg.size()) / 2), "the file is truncated."},
        {"without-end.jpg", jpg.left(jpg.size() - 2), "the file is truncated."},
        {"damaged-tables.jpg", badTables, "."},
        {"no-height.jpg", noHeight, "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(Write(QString::fromLatin1(c.name), c.bytes), c.reason);
    }
    ExpectRefused(Path("missing.png"), "the file does not exist.");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.png"));
    ExpectRefused(Path("folder.png"), "it is not a file.");
}

TEST_F(PictureFiles, AJpegIsWholeWhenItsStreamEndsWhateverComesAfterOrInside) {
    const QImage picture = Gradient(40, 24);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(picture));
    }
    ASSERT_GT(progressive.count("\xFF\xDA"), 1) << "several scans";
    ExpectOpens(Write("progressive.jpg", progressive), 40, 24);
    // Cut inside the last scan: the decoder shows the earlier, coarser scans without an error.
    const qsizetype lastScan = progressive.lastIndexOf("\xFF\xDA");
    // The scan header's length counts its own two bytes but not the marker, so marker + 2 + length
    // is where the coded data of the last scan starts.
    const qsizetype scanData =
        lastScan + 2 + (uchar(progressive[lastScan + 2]) << 8 | uchar(progressive[lastScan + 3]));
    // The cut falls halfway between that point and the end marker, so every earlier scan is whole
    // and only the last one is incomplete.
    ExpectRefused(Write("progressive-cut.jpg", progressive.left((scanData + progressive.size() - 2) / 2)),
                  "truncated");

    const QByteArray plain = Encode(picture, "jpg", 90);
    ExpectOpens(Write("trailing.jpg", plain + QByteArray("camera notes after the picture", 30)), 40, 24);

    // A whole small JPEG inside an APP1 segment, as a thumbnail would be: its end marker is not the
    // end of the main picture.
    const QByteArray thumbnail = Encode(Flat(4, 4, qRgb(9, 9, 9)), "jpg");
    // An APP1 segment is its marker, a length that includes its own two bytes (hence the + 2), and
    // the content. The length has 16 bits, so the embedded picture must stay small.
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((thumbnail.size() + 2) >> 8))
        .append(char((thumbnail.size() + 2) & 255))
        .append(thumbnail);
    // Goes in directly after the two-byte start marker, ahead of the other segments.
    const QByteArray withThumbnail = plain.left(2) + app1 + plain.mid(2);
    ExpectOpens(Write("thumbnail.jpg", withThumbnail), 40, 24);
    // The cut removes the main picture's end marker but leaves the thumbnail's, so a check that
    // accepted any end marker in the file would take this one for whole.
    ExpectRefused(Write("thumbnail-cut.jpg", withThumbnail.left(withThumbnail.size() - 200)), "truncated");
}

TEST_F(PictureFiles, DamagedJpegScanDataStillOpensAtItsSize) {
    // The decoder steps over damaged entropy-coded data, as every viewer does; the file is whole.
    QByteArray jpg = Encode(Gradient(64, 48), "jpg", 90);
    // The byte 0x5A cannot start a marker as 0xFF would, and the length and the end marker do not
    // change, so the damage stays within the data that it overwrites.
    for (qsizetype i = jpg.size() / 2; i < jpg.size() / 2 + 40; ++i) jpg[i] = char(0x5A);
    ExpectOpens(Write("smudged.jpg", jpg), 64, 48);
}

TEST_F(PictureFiles, HeadersClaimingHugePicturesAreRefusedBeforeDecoding) {
    // Only a header: refusing must not need the pixels (and must not try to allocate them).
    const QByteArray tiny = Chunk("IDAT", ZlibStored(QByteArray(16, '\0'))) + Chunk("IEND", {});
    ExpectRefused(
        Write("huge.png", kPngSignature + Ihdr(100000, 100000, 8, 2) + tiny),
        "the picture is 100000 x 100000 pixels; the largest this program opens is 32768 pixels a side "
        "and 120 megapixels.");
    // 20000 is within the limit for a side, but 400 million pixels are over the cap on the area,
    // so this reaches the second limit where the picture above already breaks the first.
    ExpectRefused(Write("too-many.png", kPngSignature + Ihdr(20000, 20000, 8, 2) + tiny), "20000 x 20000");

    QByteArray jpg = Encode(Flat(8, 8, qRgb(1, 2, 3)), "jpg");
    const qsizetype sof = jpg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // 0xEA60 is 60000. A JPEG header has no checksum, so its size can be changed in place. The
    // height comes first, then the width.
    jpg[sof + 5] = char(0xEA), jpg[sof + 6] = char(0x60); // 60000 rows
    jpg[sof + 7] = char(0xEA), jpg[sof + 8] = char(0x60); // 60000 columns
    ExpectRefused(Write("huge.jpg", jpg), "60000 x 60000");
}

TEST_F(PictureFiles, SizeLimitsHoldAtTheirEnds) {
    // At 8 bits of grey a pixel is one byte, so a row has as many bytes as the picture is wide.
    const auto greyRows = [](int width, int height) {
        return std::vector<QByteArray>(height, QByteArray(width, 'x'));
    };
    // Each limit is tried from both sides and in both directions: 32768 pixels must open and 32769
    // must be refused.
    ExpectOpens(Write("widest.png", MakePng(kMaxPictureSide, 1, 8, 0, greyRows(kMaxPictureSide, 1))),
                kMaxPictureSide, 1);
    ExpectOpens(Write("tallest.png", MakePng(1, kMaxPictureSide, 8, 0, greyRows(1, kMaxPictureSide))), 1,
                kMaxPictureSide);
    ExpectRefused(
        Write("too-wide.png", MakePng(kMaxPictureSide + 1, 1, 8, 0, greyRows(kMaxPictureSide + 1, 1))),
        "32769 x 1");
    ExpectRefused(
        Write("too-tall.png", MakePng(1, kMaxPictureSide + 1, 8, 0, greyRows(1, kMaxPictureSide + 1))),
        "1 x 32769");

    // The pixel cap a caller gives.
    const QString path = Write("hundred-by-sixty.png", MakePng(100, 60, 8, 0, greyRows(100, 60)));
    // The cap is inclusive: 100 * 60 = 6000 pixels open with a cap of 6000 and are refused with
    // 5999.
    ExpectOpens(path, 100, 60, 6000);
    ExpectRefused(path, "100 x 60", 5999);
}

TEST_F(PictureFiles, AFailedLoadAfterAGoodOneKeepsTheGoodPicture) {
    Bitmap24 out;
    ASSERT_FALSE(LoadPicture(
        Write("good.png", MakePng(2, 1, 8, 2, {QByteArray("\x01\x02\x03\x04\x05\x06", 6)})), out));
    const Bitmap24 good = out;
    // The signature and the IHDR chunk take 33 bytes, so a file of 60 still states its size of 9 x
    // 9 and breaks off later. The load gets past the header before it fails, which is when the
    // caller's picture is most at risk.
    EXPECT_TRUE(LoadPicture(Write("bad.png", Encode(Gradient(9, 9), "png").left(60)), out));
    EXPECT_TRUE(out.SamePixels(good));
    EXPECT_EQ(Show(out.Pixel(1, 0)), Show({6, 5, 4}));
}

// ---- Saving.

Bitmap24 Pattern(int width, int height) {
    Bitmap24 b(width, height);
    // Each channel follows its own formula, so swapped channels, a flipped picture or shifted rows
    // change the pixels. The casts keep the low byte: at (6, 4) the values are 226, 219 and 58.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.Pixel(x, y) = {std::uint8_t(x * 37 + y), std::uint8_t(y * 53 + 7), std::uint8_t((x ^ y) * 29)};
    return b;
}

TEST_F(PictureFiles, LosslessFormatsRoundTripExactly) {
    const Bitmap24 picture = Pattern(7, 5); // odd width: padded rows
    // The suffix alone chooses the format to write.
    for (const char* name : {"round.png", "round.bmp", "round.tif"}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name));
        const PictureError saved = SavePicture(path, picture);
        ASSERT_FALSE(saved) << saved.message.toStdString();
        Bitmap24 back;
        ASSERT_FALSE(LoadPicture(path, back));
        EXPECT_TRUE(back.SamePixels(picture));
    }
    // Saving again over the file replaces it.
    const Bitmap24 other = Pattern(3, 9);
    // Has other dimensions than the first picture, so reading back the old file could not pass for
    // success.
    ASSERT_FALSE(SavePicture(Path("round.png"), other));
    Bitmap24 back;
    ASSERT_FALSE(LoadPicture(Path("round.png"), back));
    EXPECT_TRUE(back.SamePixels(other));
}

TEST_F(PictureFiles, JpegRoundTripIsClose) {
    // A single flat colour has no edges for JPEG to blur, so a tolerance of 3 is enough, and the
    // two opposite corners show that the whole area was written.
    Bitmap24 flat(12, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) flat.Pixel(x, y) = {40, 120, 200};
    ASSERT_FALSE(SavePicture(Path("flat.jpeg"), flat));
    Bitmap24 back;
    ASSERT_FALSE(LoadPicture(Path("flat.jpeg"), back));
    ASSERT_EQ(back.Width(), 12);
    ASSERT_EQ(back.Height(), 10);
    EXPECT_TRUE(Near(back.Pixel(0, 0), {40, 120, 200}, 3)) << Show(back.Pixel(0, 0));
    EXPECT_TRUE(Near(back.Pixel(11, 9), {40, 120, 200}, 3)) << Show(back.Pixel(11, 9));
}

TEST_F(PictureFiles, FailedSavesSayWhyAndLeaveNoFile) {
    const Bitmap24 picture = Pattern(4, 4);
    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {Path("no-such-folder/out.png"), ""},
        {Path("out.xyz"), "choose a name ending in .png, .jpg, .bmp, .webp or .tif."},
        {Path("noextension"), "choose a name ending in"},
    };
    for (const Case& c : cases) {
        const std::string name = QFileInfo(c.path).fileName().toStdString();
        SCOPED_TRACE(name);
        const PictureError error = SavePicture(c.path, picture);
        ASSERT_TRUE(error);
        const std::string message = error.message.toStdString();
        EXPECT_EQ(message.rfind("Cannot save \"" + name + "\": ", 0), 0u) << message;
        // At least two characters must follow the prefix, so a lone full stop does not count as a
        // reason.
        EXPECT_GT(message.size(), ("Cannot save \"" + name + "\": ").size() + 1) << "a reason follows";
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
    // Saving must not create the missing folder either.
    EXPECT_FALSE(QFileInfo::exists(Path("no-such-folder")));

    const PictureError empty = SavePicture(Path("empty.png"), Bitmap24());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.message.toStdString(), "Cannot save \"empty.png\": there is no picture to save.");
    EXPECT_TRUE(QDir(dir_.path()).isEmpty()) << "nothing, not even a temporary file, is left behind";
}

} // namespace

namespace {

// ---- Formats Qt reads but does not write, made by hand.

void PutLittle(QByteArray& out, unsigned v, int bytes) {
    // Low byte first, the order GIF and TGA use: 300 in two bytes is 2C 01.
    for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 255));
}

// Every pixel a literal LZW code of 9 bits, with a clear code often enough that the width stays 9.
QByteArray MakeGif(int width, int height, int screenWidth = 0, int screenHeight = 0) {
    // A screen size of 0 stands for the size of the picture itself, the usual case; other values
    // give a picture that does not fill its screen.
    QByteArray gif("GIF89a");
    PutLittle(gif, unsigned(screenWidth ? screenWidth : width), 2);
    PutLittle(gif, unsigned(screenHeight ? screenHeight : height), 2);
    gif.append(char(0xF7)).append('\0').append('\0'); // a global table of 256 colours
    for (int i = 0; i < 256; ++i) gif.append(char(i)).append(char(255 - i)).append(char(i / 2));
    gif.append(',');
    PutLittle(gif, 0, 4);
    PutLittle(gif, unsigned(width), 2);
    PutLittle(gif, unsigned(height), 2);
    gif.append('\0').append(char(8)); // no local table; minimum code size 8
    QByteArray codes;
    unsigned bits = 0, count = 0;
    // GIF packs codes from the low bits up, so each new code goes above the bits still waiting. At
    // most 7 bits are left over, and with 9 more they make 16, which fits the accumulator easily.
    const auto put = [&](unsigned code) {
        bits |= code << count;
        count += 9;
        while (count >= 8) codes.append(char(bits & 255)), bits >>= 8, count -= 8;
    };
    for (int i = 0; i < width * height; ++i) {
        // 256 is the clear code. A decoder adds about one table entry for each code, starting at
        // 258, and would move to 10-bit codes at 512. Clearing after every 200 pixels stays below
        // that, so each code can be written with 9 bits.
        if (i % 200 == 0) put(256);
        put(unsigned((i * 7) % 256));
    }
    // 257 ends the data; a last partly filled byte is then written with zeros in its upper bits.
    put(257);
    if (count) codes.append(char(bits & 255));
    // The codes are cut into blocks of at most 255 bytes, each led by its length in one byte. The
    // zero written after the loop is the empty block that ends the data.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append('\0').append(';');
    return gif;
}

QByteArray TgaHeader(int type, int width, int height) {
    // The header comes to 18 bytes: two zeros, the type, nine zeros for the unused colour map and
    // the origin, two sizes of two bytes, the depth and the orientation.
    QByteArray tga(2, '\0');
    tga.append(char(type));
    tga.append(QByteArray(9, '\0'));
    PutLittle(tga, unsigned(width), 2);
    PutLittle(tga, unsigned(height), 2);
    tga.append(char(24)).append(char(0x20)); // 24 bits, top-down
    return tga;
}

// Qt reads only TrueVision 2.0 files, which end in this footer.
const QByteArray kTgaFooter = QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);

QByteArray TgaPixels(int count) {
    QByteArray data;
    // Three bytes a pixel, so the data is exactly 3 * count long. The values wrap at 256, which
    // does no harm because the tests that use them check sizes and refusals, not colours.
    for (int i = 0; i < count; ++i) data.append(char(i)).append(char(i * 3)).append(char(i * 5));
    return data;
}

QByteArray MakeTga(int width, int height) {
    return TgaHeader(2, width, height) + TgaPixels(width * height) + kTgaFooter;
}

QByteArray MakeMng(int width, int height) {
    QByteArray mhdr;
    for (const std::uint32_t v : {std::uint32_t(width), std::uint32_t(height), 1u, 0u, 0u, 0u, 0u})
        PutBigEndian32(mhdr, v);
    const QByteArray png = Encode(Gradient(width, height), "png");
    // Leaves out the PNG's 8-byte signature and puts its chunks, from IHDR to IEND, between the
    // MNG's own header and end chunks.
    return QByteArray("\x8AMNG\r\n\x1A\n", 8) + Chunk("MHDR", mhdr) + png.mid(8) + Chunk("MEND", {});
}

// Plain-text PPM (P3) or PBM (P1), without a line break at the end.
QByteArray MakePlainPnm(int width, int height, bool bits) {
    QByteArray text =
        (bits ? "P1\n" : "P3\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n';
    if (!bits) text += "255\n";
    for (int i = 0; i < width * height; ++i) {
        if (bits)
            text += (i * 7 % 3 ? "1 " : "0 ");
        else
            text += QByteArray::number(i % 256) + ' ' + QByteArray::number(i * 3 % 256) + " 7 ";
        if (i % width == width - 1) text += '\n';
    }
    // Removes the last space and line break, so the final number is ended by the end of the file.
    // A check for cut files must not take that for missing data.
    return text.trimmed();
}

struct FormatFixture {
    const char* name; // the file's name, whose suffix is the format
    QByteArray bytes;
};

std::vector<FormatFixture> OneOfEveryReadableFormat() {
    const QImage picture = Gradient(48, 40);
    // An indexed picture gives a BMP with a colour table between header and pixels, unlike the BMP
    // that the loop below adds.
    QImage indexed = picture.convertToFormat(QImage::Format_Indexed8);
    std::vector<FormatFixture> all = {
        {"gif.gif", MakeGif(48, 40)},
        {"raw.tga", MakeTga(48, 40)},
        {"anim.mng", MakeMng(48, 40)},
        {"palette.bmp", Encode(indexed, "bmp")},
        {"plain.ppm", MakePlainPnm(48, 40, false)},
        {"plain.pbm", MakePlainPnm(48, 40, true)},
        {"no-last-break.xbm", Encode(picture, "xbm").trimmed()},
        {"no-last-break.xpm", Encode(picture, "xpm").trimmed()},
    };
    // Adds a file for each format that this Qt installation can write, so the list grows with the
    // plugins present. Names such as png.png carry the format in the suffix.
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QString name = QString::fromLatin1(format) + QStringLiteral(".") + QString::fromLatin1(format);
        // The struct holds a bare pointer, and the temporary string dies with the statement, so
        // the name needs storage of its own. The icns picture is scaled to 32 x 32, the size the
        // test below expects.
        all.push_back({qstrdup(name.toLatin1().constData()),
                       Encode(format == "icns" ? picture.scaled(32, 32) : picture, format.constData())});
    }
    return all;
}

} // namespace

TEST_F(PictureFiles, EveryFormatWeReadIsCoveredByAWholeFixture) {
    QStringList covered;
    for (const FormatFixture& f : OneOfEveryReadableFormat()) {
        SCOPED_TRACE(f.name);
        const QString path = Write(QString::fromLatin1(f.name), f.bytes);
        const int side = QFileInfo(path).suffix() == QLatin1String("icns") ? 32 : 48;
        ExpectOpens(path, side, side == 32 ? 32 : 40);
        covered << QFileInfo(path).suffix();
    }
    // Works from Qt's list of readable formats, so a newly installed plugin makes the test fail
    // until it has a fixture. jpeg and tiff are second names for formats already covered as jpg
    // and tif.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        EXPECT_TRUE(covered.contains(QString::fromLatin1(format)) || format == "jpeg" || format == "tiff")
            << "no fixture for " << format.constData();
}

TEST_F(PictureFiles, TruncatedFilesOfEveryFormatAreRefused) {
    for (const FormatFixture& f : OneOfEveryReadableFormat()) {
        for (const double part : {0.02, 0.25, 0.6, 0.9, 0.98}) {
            // The percentage goes in front so that the suffix, which can steer the choice of
            // decoder, stays the same: 25-gif.gif.
            const QString name =
                QString::number(int(part * 100)) + QStringLiteral("-") + QString::fromLatin1(f.name);
            SCOPED_TRACE(name.toStdString());
            ExpectRefused(Write(name, f.bytes.left(qsizetype(f.bytes.size() * part))), ".");
        }
    }
    // Cut right after the header: the decoder has every size and no pixel.
    const QByteArray bmp = Encode(Gradient(48, 40), "bmp");
    // 54 bytes are the BMP's file header (14) and its info header (40); without a colour table the
    // pixels would start right after them.
    ExpectRefused(Write("header-only.bmp", bmp.left(54)), "the file is truncated.");
    // A TGA cut inside its pixels that still ends in the footer the reader looks for.
    const QByteArray tga = MakeTga(48, 40);
    ExpectRefused(Write("cut-with-footer.tga", tga.left(tga.size() / 2) + kTgaFooter),
                  "the file is truncated.");
}

TEST_F(PictureFiles, APngOrJpegCutInItsPixelsIsSaidToBeTruncatedNotUnreadable) {
    // ImageMagick's files, with noise so that the pixel data fills most of them.
    if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is missing";
    for (const char* format : {"png", "jpg"}) {
        const QString whole = Path(QStringLiteral("noise.") + QString::fromLatin1(format));
        // The fixed seed makes the noise repeatable, and the quotes keep the path in one piece for
        // the shell.
        const std::string make = "convert -size 300x200 -seed 7 plasma:fractal +noise Random '" +
                                 whole.toStdString() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const double part : {0.1, 0.4, 0.7}) {
            const QString name =
                QString::number(int(part * 100)) + QStringLiteral("-cut.") + QString::fromLatin1(format);
            SCOPED_TRACE(name.toStdString());
            ExpectRefused(Write(name, bytes.left(qsizetype(bytes.size() * part))), "the file is truncated.");
        }
    }
}

TEST_F(PictureFiles, HeadersClaimingMoreThanTheDataCanHoldAreRefusedUnopened) {
    QByteArray bmp = Encode(Gradient(4, 4), "bmp");
    bmp = bmp.left(54) + QByteArray(100, 'x');
    // BMP stores its sizes low byte first: 0x4E20 is 20000 and 0x1770 is 6000. That makes 120
    // million pixels, exactly the 120 megapixels allowed, with both sides under 32768, so the size
    // limits do not refuse the file and the shortage of data has to.
    bmp[18] = char(0x20), bmp[19] = char(0x4E), bmp[22] = char(0x70), bmp[23] = char(0x17); // 20000 x 6000
    QByteArray jpg = Encode(Gradient(16, 16), "jpg", 80);
    const qsizetype sof = jpg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // The same two sizes as in the BMP, but high byte first and with the rows before the columns.
    jpg[sof + 5] = char(0x17), jpg[sof + 6] = char(0x70); // 6000 rows
    jpg[sof + 7] = char(0x4E), jpg[sof + 8] = char(0x20); // 20000 columns
    // Claims 32752 rows of 8 pixels and holds 240 of them. The footer is in place, so the end of
    // the file looks whole.
    const QByteArray tga = TgaHeader(2, 8, 32752) + TgaPixels(8 * 240) + kTgaFooter;
    // One pixel on a 20000 x 6000 screen in 35 bytes: two colours, and the codes clear, 0, end.
    QByteArray gif("GIF89a");
    PutLittle(gif, 20000, 2);
    PutLittle(gif, 6000, 2);
    gif += QByteArray("\x80\0\0\0\0\0\xFF\xFF\xFF,\0\0\0\0\1\0\1\0\0\2\2\x44\1\0;", 25);
    ASSERT_EQ(gif.size(), 35);
    for (const auto& [name, bytes] :
         {std::pair{"lying.bmp", bmp}, {"lying.jpg", jpg}, {"lying.tga", tga}, {"lying.gif", gif}}) {
        SCOPED_TRACE(name);
        ExpectRefused(Write(QString::fromLatin1(name), bytes), "the file is truncated.");
    }
}

TEST_F(PictureFiles, SpecialFilesAndOverlargeWebpAreRefusedAsOutputs) {
    // A named pipe under an ordinary picture name. Opening one for writing waits for a reader, so
    // a save that did not look at the kind of file first could hang here.
    const std::string fifo = Path("out.png").toStdString();
    ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
    const PictureError error = SavePicture(Path("out.png"), Pattern(4, 4));
    ASSERT_TRUE(error);
    EXPECT_NE(error.message.toStdString().find("not a regular file"), std::string::npos)
        << error.message.toStdString();
    EXPECT_FALSE(QFileInfo(Path("out.png")).isFile()) << "the pipe is still a pipe";
    const PictureError device = SavePicture(QStringLiteral("/dev/null"), Pattern(4, 4));
    EXPECT_TRUE(device);

    // This check takes a path and a size and no pixels, so a size that the format cannot hold is
    // known before there is anything to encode. The same size passes as a PNG.
    const PictureError wide = CheckSaveTarget(Path("wide.webp"), 16384, 2);
    ASSERT_TRUE(wide);
    EXPECT_EQ(
        wide.message.toStdString(),
        "Cannot save \"wide.webp\": a WebP picture is at most 16383 pixels a side; this one is 16384 x 2.");
    EXPECT_FALSE(CheckSaveTarget(Path("wide.png"), 16384, 2));
    // The save itself applies the limit too, not only the separate check.
    EXPECT_TRUE(SavePicture(Path("wide.webp"), Pattern(16384, 1)));
}

namespace {

// A 1 MiB tmpfs, mounted for the test when we are root and the system lets us.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const QString& where) : path_(where) {
        QDir().mkpath(where);
        const std::string cmd =
            "mount -t tmpfs -o size=1m rovidiro-test '" + where.toStdString() + "' 2>/dev/null";
        // The user is tested first, so that no mount is attempted without root. If either part
        // fails, the flag stays false and the test skips.
        mounted_ = ::geteuid() == 0 && std::system(cmd.c_str()) == 0;
    }
    ~SmallFileSystem() {
        // Runs when the test's local object goes out of scope, before the fixture deletes its
        // folder. The lazy unmount also works if something still holds a file open.
        if (mounted_) std::system(("umount -l '" + path_.toStdString() + "'").c_str());
    }
    bool Mounted() const { return mounted_; }

    // Fills the file system until `bytes` are left.
    void LeaveFree(qint64 bytes) const {
        QFile::remove(path_ + "/filler");
        QFile filler(path_ + "/filler");
        // Unbuffered, so that a write which no longer fits comes back short at once and ends the
        // loop, instead of being taken into a buffer.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        // Shortening the filler gives back the space wanted. A tmpfs hands out whole pages, and
        // the sizes the test asks for are multiples of 4096, so on 4 KB pages the free space
        // matches the request.
        filler.resize(std::max<qint64>(0, filler.size() - bytes));
    }

  private:
    QString path_;
    bool mounted_ = false;
};

} // namespace

TEST_F(PictureFiles, AFullFileSystemFailsEachSaveWithItsReasonAndKeepsTheOldFile) {
    SmallFileSystem fs(Path("small"));
    if (!fs.Mounted()) GTEST_SKIP() << "needs root and a tmpfs mount: the full-disk case is not checked";
    Bitmap24 noise(160, 120); // 25 to 58 KB in the formats we write: hard to compress
    for (int y = 0; y < noise.Height(); ++y)
        for (int x = 0; x < noise.Width(); ++x) {
            const unsigned h = unsigned(x * 2654435761u ^ y * 40503u) * 2246822519u;
            noise.Pixel(x, y) = {std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8)};
        }
    const Bitmap24 old = Pattern(5, 4);
    for (const char* name : {"victim.png", "victim.jpg", "victim.bmp", "victim.webp", "victim.tif"}) {
        const QString path = Path("small/") + QString::fromLatin1(name);
        // Runs from no space at all to more than the smaller files need, so that a save can fail
        // at different stages of writing.
        for (const qint64 free : {0, 4096, 16384, 28672, 40960}) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(free) + " bytes free");
            // The filler from the previous round has to go first, or saving the small old picture
            // could itself run out of space.
            QFile::remove(Path("small/filler"));
            ASSERT_FALSE(SavePicture(path, old));
            const QByteArray before = [&] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();
            // Comes after the old file is written, so its space is already taken and the figure is
            // what remains for the new one.
            fs.LeaveFree(free);
            const PictureError error = SavePicture(path, noise);
            // Whether the picture fits depends on the format and the space, so both outcomes are
            // accepted, each with its own checks. With 0 bytes free, a success would be wrong.
            if (!error) {
                // It fitted: then it is whole.
                EXPECT_GT(free, 0);
                Bitmap24 back;
                EXPECT_FALSE(LoadPicture(path, back));
                EXPECT_EQ(back.Width(), noise.Width());
                continue;
            }
            EXPECT_EQ(error.message.toStdString(),
                      "Cannot save \"" + std::string(name) + "\": No space left on device.");
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == before) << "the old file was changed";
            // The two files are the old picture and the filler; a third would be a leftover from
            // the failed save.
            EXPECT_EQ(QDir(Path("small")).entryList(QDir::Files).size(), 2) << "a temporary file was left";
        }
        // Removed before the next format, so that the count of two files holds there as well.
        QFile::remove(path);
    }
}

TEST_F(PictureFiles, AnArithmeticCodedJpegIsNotTakenForALyingOne) {
    // 16 megapixels of one grey in 125 bytes: far below a bit a block, which only arithmetic coding
    // reaches. libjpeg-turbo's cjpeg makes it; Qt writes only Huffman-coded files.
    if (std::system("command -v cjpeg > /dev/null") != 0)
        GTEST_SKIP() << "cjpeg is not installed (scripts/install-deps brings it): not checked";
    // The header of a binary grey map: width, height and the largest value, followed by one byte a
    // pixel, 16 million in all.
    QByteArray pgm("P5\n4000 4000\n255\n");
    pgm += QByteArray(4000 * 4000, char(128));
    const QString flat = Write("flat.pgm", pgm), jpg = Path("flat.jpg");
    ASSERT_EQ(std::system(
                  ("cjpeg -arithmetic -grayscale '" + flat.toStdString() + "' > '" + jpg.toStdString() + "'")
                      .c_str()),
              0);
    // Proves that the fixture is the extreme case it is meant to be. 4000 x 4000 pixels make
    // 250000 blocks of 8 x 8, so even one bit a block would take 31250 bytes.
    ASSERT_LT(QFileInfo(jpg).size(), 4000);
    const Bitmap24 out = ExpectOpens(jpg, 4000, 4000);
    if (!out.IsEmpty()) {
        // The very last pixel, to show that decoding reached the end of the picture.
        EXPECT_EQ(Show(out.Pixel(3999, 3999)), Show({128, 128, 128}));
    }
}
