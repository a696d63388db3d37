// Loads each picture file named on the command line and writes every pixel of each picture that
// opens to /dev/null, so that valgrind reports any byte the decoder never filled. Prints one line a
// file; the exit status is 0 unless a file could not be written out.
#include "platform/picture_io.h"

#include <QCoreApplication>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace rovidiro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sink = ::open("/dev/null", O_WRONLY);
    if (sink < 0) return 2;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Bitmap24 picture;
        const PictureError error = LoadPicture(QString::fromLocal8Bit(argv[i]), picture, 4'000'000);
        if (error) {
            std::printf("refused  %s\n", error.message.toUtf8().constData());
            continue;
        }
        for (int y = 0; y < picture.Height(); ++y) {
            const auto bytes = std::size_t(picture.Width()) * 3;
            if (::write(sink, picture.ScanLine(y), bytes) != static_cast<ssize_t>(bytes)) status = 1;
        }
        std::printf("opened   %s (%d x %d)\n", argv[i], picture.Width(), picture.Height());
    }
    ::close(sink);
    return status;
}
