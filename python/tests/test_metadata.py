"""The colour profile and metadata of a picture through save() and the Dask batch, as exiftool reads
them back from files that cjpeg and exiftool made."""

from __future__ import annotations

import json
import os
import pickle
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import rovidiro
from test_batch import run_batch

PROFILE = Path("/usr/share/color/icc/colord/AdobeRGB1998.icc")
FORMATS = ["png", "jpg", "tif", "webp"]
CAMERA = {
    "IFD0:Make": "Canon",
    "IFD0:Model": "EOS 5D",
    "ExifIFD:LensModel": "EF 50mm f/1.8",
    "ExifIFD:DateTimeOriginal": "2024:05:06 07:08:09",
    "IFD0:Copyright": "Jane Doe",
    "XMP-dc:Description": "A caption",
}
LOCATION = {"GPS:GPSLatitude": 47.5, "XMP-exif:GPSLatitude": 47.5}
CAPTION = {"IPTC:Caption-Abstract": "A caption"}  # WebP has no place for IPTC

pytestmark = pytest.mark.skipif(
    shutil.which("exiftool") is None or shutil.which("cjpeg") is None or not PROFILE.is_file(),
    reason="exiftool, cjpeg or colord-data's Adobe RGB profile is missing "
    "(scripts/install-deps installs them)",
)


def exiftool(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run(["exiftool", *args], capture_output=True, check=True, timeout=60)


def tags(path: Path) -> dict:
    return json.loads(exiftool("-j", "-a", "-G1", "-n", str(path)).stdout)[0]


def profile(path: Path) -> bytes:
    return exiftool("-icc_profile", "-b", str(path)).stdout


def tag_like_a_camera(path: Path, orientation: int = 1) -> None:
    exiftool(
        "-q",
        "-q",
        "-overwrite_original",
        f"-icc_profile<={PROFILE}",
        "-ExifIFD:DateTimeOriginal=2024:05:06 07:08:09",
        "-IFD0:Make=Canon",
        "-IFD0:Model=EOS 5D",
        "-ExifIFD:LensModel=EF 50mm f/1.8",
        "-IFD0:Copyright=Jane Doe",
        "-XMP-dc:Description=A caption",
        "-IPTC:Caption-Abstract=A caption",
        "-GPS:GPSLatitude=47.5",
        "-GPS:GPSLatitudeRef=N",
        "-XMP-exif:GPSLatitude=47.5N",
        f"-IFD0:Orientation#={orientation}",
        str(path),
    )


@pytest.fixture
def cameras(tmp_path: Path) -> dict[str, tuple[Path, Path]]:
    """For each format a tagged picture and its untagged twin: pixels from cjpeg, tags from exiftool."""
    h, w = 30, 44
    y, x = np.mgrid[0:h, 0:w]
    pixels = np.dstack([x * 255 // w, y * 255 // h, (x * 7 + y * 13) % 256]).astype(np.uint8)
    ppm = tmp_path / "plain.ppm"
    ppm.write_bytes(b"P6 %d %d 255\n" % (w, h) + pixels.tobytes())
    jpeg = tmp_path / "plain.jpg"
    subprocess.run(["cjpeg", "-quality", "95", "-outfile", str(jpeg), str(ppm)], check=True)
    (tmp_path / "in").mkdir()
    (tmp_path / "plain").mkdir()
    out = {}
    for f in FORMATS:
        tagged, plain = tmp_path / "in" / f"camera.{f}", tmp_path / "plain" / f"camera.{f}"
        if f == "jpg":
            shutil.copy(jpeg, plain)
        else:
            rovidiro.save(plain, rovidiro.load(jpeg))
        shutil.copy(plain, tagged)
        tag_like_a_camera(tagged)
        out[f] = (tagged, plain)
    return out


def assert_kept(path: Path, width: int) -> None:
    read = tags(path)
    assert profile(path) == PROFILE.read_bytes(), path
    wanted = {**CAMERA, **LOCATION, "IFD0:Orientation": 1, "ExifIFD:ExifImageWidth": width}
    if path.suffix != ".webp":
        wanted.update(CAPTION)
    assert {k: read.get(k) for k in wanted} == wanted, path


def assert_no_location(path: Path) -> None:
    read = tags(path)
    assert [k for k in read if k.startswith(("GPS:", "XMP-exif:GPS", "Composite:GPS"))] == [], path
    assert {k: read.get(k) for k in CAMERA} == CAMERA, path
    assert profile(path) == PROFILE.read_bytes(), path


def assert_stripped(path: Path) -> None:
    read = tags(path)
    assert [k for k in read if k.startswith(("GPS:", "ExifIFD:", "XMP", "IPTC:"))] == [], path
    assert [k for k in CAMERA if k in read] == [], path
    assert profile(path) == PROFILE.read_bytes(), path


def test_save_with_the_loaded_metadata_keeps_it_in_every_format(cameras, tmp_path):
    for f, (tagged, plain) in cameras.items():
        image, metadata = rovidiro.load(tagged, with_metadata=True)
        assert metadata and metadata.icc_profile == PROFILE.read_bytes()
        assert pickle.loads(pickle.dumps(metadata)) == metadata
        result = rovidiro.render(image, "Diffuse", seed=3)
        out = tmp_path / f"kept.{f}"
        rovidiro.save(out, result, metadata=metadata)
        assert_kept(out, 44)
        # The effect's pixels are those of the untagged twin's render.
        untagged = tmp_path / f"untagged.{f}"
        rovidiro.save(untagged, rovidiro.render(rovidiro.load(plain), "Diffuse", seed=3))
        assert np.array_equal(rovidiro.load(out), rovidiro.load(untagged)), f
        # Without metadata a save writes none, as before.
        bare = tmp_path / f"bare.{f}"
        rovidiro.save(bare, result)
        assert profile(bare) == b"" and "IFD0:Make" not in tags(bare)


def test_metadata_choice_drops_what_it_says(cameras, tmp_path):
    for f, (tagged, _) in cameras.items():
        image, metadata = rovidiro.load(tagged, with_metadata=True)
        rovidiro.save(
            tmp_path / f"nogps.{f}", image, metadata=metadata, metadata_choice="no-location"
        )
        rovidiro.save(tmp_path / f"strip.{f}", image, metadata=metadata, metadata_choice="strip")
        assert_no_location(tmp_path / f"nogps.{f}")
        assert_stripped(tmp_path / f"strip.{f}")
    with pytest.raises(ValueError, match="metadata_choice is one of keep, no-location, strip"):
        rovidiro.save(tmp_path / "x.png", image, metadata=metadata, metadata_choice="none")
    with pytest.raises(TypeError, match="metadata must be a rovidiro.Metadata"):
        rovidiro.save(tmp_path / "x.png", image, metadata=b"Exif")


def test_a_turned_picture_loads_upright_and_saves_with_orientation_one(cameras, tmp_path):
    tagged, plain = cameras["jpg"]
    turned = tmp_path / "turned.jpg"
    shutil.copy(plain, turned)
    tag_like_a_camera(turned, orientation=6)
    image, metadata = rovidiro.load(turned, with_metadata=True)
    assert np.array_equal(image, np.rot90(rovidiro.load(plain), k=-1))
    rovidiro.save(tmp_path / "upright.tif", image, metadata=metadata)
    read = tags(tmp_path / "upright.tif")
    assert read["IFD0:Orientation"] == 1 and read["ExifIFD:ExifImageWidth"] == 30


def test_the_batch_carries_each_inputs_metadata_to_its_output(cameras, tmp_path):
    inputs = [str(cameras[f][0]) for f in FORMATS]
    effect = ["Diffuse", "--seed", "5", "--threads", "2", "--workers", "2"]
    for choice, check in [
        ("keep", lambda p: assert_kept(p, 44)),
        ("no-location", assert_no_location),
        ("strip", assert_stripped),
    ]:
        out = tmp_path / choice
        batch = run_batch(*effect, *inputs, "--out-dir", str(out), "--metadata", choice)
        assert batch.returncode == 0, batch.stderr
        for f in FORMATS:
            check(out / f"camera.{f}")
    recipe = tmp_path / "steps.recipe"
    recipe.write_text("rovidiro-recipe 1\nopacity=37 0;8;Sepia;E:Strength:1:100:80:50\n")
    batch = run_batch("--recipe", str(recipe), *inputs, "--out-dir", str(tmp_path / "recipe"))
    assert batch.returncode == 0, batch.stderr
    for f in FORMATS:
        assert_kept(tmp_path / "recipe" / f"camera.{f}", 44)


def test_saves_with_metadata_in_many_threads_at_once(cameras, tmp_path):
    from concurrent.futures import ThreadPoolExecutor

    loaded = {f: rovidiro.load(cameras[f][0], with_metadata=True) for f in FORMATS}

    def save(i: int) -> Path:
        f = FORMATS[i % len(FORMATS)]
        image, metadata = loaded[f]
        out = tmp_path / f"thread{i}.{f}"
        rovidiro.save(
            out, image, metadata=metadata, metadata_choice=("keep", "no-location")[i % 2]
        )
        return out

    with ThreadPoolExecutor(8) as pool:
        outputs = list(pool.map(save, range(32)))
    for i, out in enumerate(outputs):
        (assert_no_location if i % 2 else lambda p: assert_kept(p, 44))(out)


def test_save_takes_a_quality_for_jpeg_and_webp_and_webp_is_lossless_without_one(tmp_path, demo):
    picture = demo[:120, :160]
    rovidiro.save(tmp_path / "exact.webp", picture)
    assert np.array_equal(rovidiro.load(tmp_path / "exact.webp"), picture)
    rovidiro.save(tmp_path / "lossy.webp", picture, quality=40)
    assert not np.array_equal(rovidiro.load(tmp_path / "lossy.webp"), picture)
    rovidiro.save(tmp_path / "fine.jpg", picture)
    rovidiro.save(tmp_path / "coarse.jpg", picture, quality=10)
    assert (tmp_path / "coarse.jpg").stat().st_size < (tmp_path / "fine.jpg").stat().st_size
    for bad, error in ((0, ValueError), (101, ValueError), (50.5, TypeError), (True, TypeError)):
        with pytest.raises(error):
            rovidiro.save(tmp_path / "never.jpg", picture, quality=bad)
    assert not (tmp_path / "never.jpg").exists()


def test_a_save_the_system_refuses_memory_for_raises_memory_error(tmp_path):
    # The limit is set once the interpreter and the module are loaded, so that only the save meets it.
    script = f"""
import resource, numpy as np, rovidiro
image = np.random.default_rng(1).integers(0, 256, (3000, 4000, 3), dtype=np.uint8)
pages = int(open("/proc/self/statm").read().split()[0])
limit = pages * resource.getpagesize() + (8 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    rovidiro.save({str(tmp_path / "big.png")!r}, image)
except MemoryError as e:
    print("MemoryError", e)
except OSError as e:
    print("OSError", e)
"""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=120
    )
    assert done.stdout.startswith("MemoryError"), done.stdout + done.stderr
    assert "not enough memory" in done.stdout
    assert not (tmp_path / "big.png").exists()
