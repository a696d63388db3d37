"""PNG compression levels through save() and the batch, and the note a picture that was not
24-bit RGB gives as a warning (grey JPEG files made by cjpeg, not by us)."""

from __future__ import annotations

import shutil
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pytest

import rovidiro
from test_batch import run_batch, write_ppm


def smooth_picture() -> np.ndarray:
    y, x = np.mgrid[0:120, 0:160]
    return np.stack([x, y * 2, (x + y) // 2], axis=-1).astype(np.uint8)


def test_the_compression_level_changes_the_file_not_the_pixels(tmp_path):
    image = smooth_picture()
    sizes = {}
    for level in (0, 1, rovidiro.DEFAULT_PNG_COMPRESSION, 9):
        path = tmp_path / f"level{level}.png"
        rovidiro.save(path, image, compression=level)
        np.testing.assert_array_equal(rovidiro.load(path), image)
        sizes[level] = path.stat().st_size
    assert sizes[0] > image.size
    assert sizes[9] <= sizes[6] <= sizes[1] < sizes[0]


@pytest.mark.parametrize(
    "level,error",
    [(10, ValueError), (-1, ValueError), ("6", TypeError), (True, TypeError)],
)
def test_a_compression_outside_zero_to_nine_is_refused_and_the_old_file_stays(
    tmp_path, level, error
):
    path = tmp_path / "old.png"
    path.write_bytes(b"old")
    with pytest.raises(error, match="compression"):
        rovidiro.save(path, smooth_picture(), compression=level)
    assert path.read_bytes() == b"old"


@pytest.mark.skipif(shutil.which("cjpeg") is None, reason="cjpeg (libjpeg-turbo-progs) is missing")
def test_a_grey_picture_warns_how_it_became_rgb_and_an_rgb_one_does_not(tmp_path):
    ppm = tmp_path / "source.ppm"
    write_ppm(ppm, smooth_picture())
    grey = tmp_path / "grey.jpg"
    subprocess.run(["cjpeg", "-grayscale", "-outfile", str(grey), str(ppm)], check=True)
    with pytest.warns(rovidiro.PictureNoteWarning, match='"grey.jpg" holds grey pixels'):
        image = rovidiro.load(grey)
    assert image.shape == (120, 160, 3)
    assert (image[..., 0] == image[..., 1]).all()
    rgb = tmp_path / "rgb.png"
    rovidiro.save(rgb, smooth_picture())
    with warnings.catch_warnings():
        warnings.simplefilter("error", rovidiro.PictureNoteWarning)
        rovidiro.load(rgb, with_metadata=True)


def test_the_batch_writes_at_the_level_it_is_given(tmp_path):
    source = tmp_path / "in.png"
    rovidiro.save(source, smooth_picture())
    sizes = {}
    for level in ("0", "9"):
        out = tmp_path / level
        done = run_batch("Sepia", str(source), "--out-dir", str(out), "--png-compression", level)
        assert done.returncode == 0, done.stderr
        sizes[level] = (out / "in.png").stat().st_size
    assert sizes["9"] < sizes["0"] / 4


@pytest.mark.skipif(shutil.which("cjpeg") is None, reason="cjpeg (libjpeg-turbo-progs) is missing")
def test_the_batch_prints_the_note_of_a_grey_input(tmp_path):
    ppm = tmp_path / "source.ppm"
    write_ppm(ppm, smooth_picture())
    grey = tmp_path / "grey.jpg"
    subprocess.run(["cjpeg", "-grayscale", "-outfile", str(grey), str(ppm)], check=True)
    done = run_batch("Sepia", str(grey), str(ppm), "--out-dir", str(tmp_path / "out"))
    assert done.returncode == 0, done.stderr
    assert 'note: "grey.jpg" holds grey pixels' in done.stderr
    assert "source.ppm" not in done.stderr.replace(str(ppm), "")
