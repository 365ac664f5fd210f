"""Every command's function gives the bytes `qorimg CMD` writes for the same picture, in both
byte orders, from strided views, with 3-channel and grey inputs."""

import numpy as np
import pytest

import qorimaging as q

QUAD = "10,5,80,12,90,55,4,50"
QUAD_VALUES = [10, 5, 80, 12, 90, 55, 4, 50]

# (qorimg command and options after IN OUT, the same through the package)
ONE_PICTURE = [
    (["blur", "3"], lambda a, **o: q.blur(a, 3, **o)),
    (["blur-ex", "2"], lambda a, **o: q.blur_ex(a, radius=2, **o)),
    (["smooth"], lambda a, **o: q.smooth(a, **o)),
    (["smooth", "--mode", "0", "--strength", "2"], lambda a, **o: q.smooth(a, "box", 2, **o)),
    (["smooth", "--mode", "4", "--strength", "3"], lambda a, **o: q.smooth(a, mode="cross", strength=3, **o)),
    (["smooth", "--mode", "5", "--strength", "2"], lambda a, **o: q.smooth(a, 5, 2, **o)),
    (["sharpen", "--passes", "2"], lambda a, **o: q.sharpen(a, passes=2, **o)),
    (["dilate", "--radius", "2"], lambda a, **o: q.dilate(a, 2, **o)),
    (["dilate"], lambda a, **o: q.dilate(a, **o)),
    (["erode", "--passes", "2"], lambda a, **o: q.erode(a, 2, **o)),
    (["morph", "--op", "gradient"], lambda a, **o: q.morph(a, "gradient", **o)),
    (["morph", "--op", "3"], lambda a, **o: q.morph(a, op=3, **o)),
    (["morph"], lambda a, **o: q.morph(a, **o)),
    (["hls"], lambda a, **o: q.hls(a, **o)),
    (["hls-back"], lambda a, **o: q.hls_back(a, **o)),
    (["hsv"], lambda a, **o: q.hsv(a, **o)),
    (["hsv-back"], lambda a, **o: q.hsv_back(a, **o)),
    (["gray"], lambda a, **o: q.gray(a, **o)),
    (["gamma"], lambda a, **o: q.gamma(a, **o)),
    (["histeq"], lambda a, **o: q.histeq(a, **o)),
    (["stretch"], lambda a, **o: q.stretch(a, **o)),
    (["autowb"], lambda a, **o: q.autowb(a, **o)),
    (["wb", "--ref", "160,180,200"], lambda a, **o: q.wb(a, ref=(160, 180, 200), **o)),
    (["resize", "--size", "50x40"], lambda a, **o: q.resize(a, (50, 40), **o)),
    (["resize", "--size", "64x64", "--letterbox", "--bars", "#203040"],
     lambda a, **o: q.resize(a, size="64x64", letterbox=True, bars="#203040", **o)),
    (["scale", "--fx", "0.5", "--fy", "1.7"], lambda a, **o: q.scale(a, 0.5, 1.7, **o)),
    (["rotate", "--angle", "90"], lambda a, **o: q.rotate(a, 90, **o)),
    (["rotate", "--angle", "-30"], lambda a, **o: q.rotate(a, angle=-30, **o)),
    (["mirror", "--mode", "0"], lambda a, **o: q.mirror(a, "horizontal", **o)),
    (["mirror", "--mode", "2"], lambda a, **o: q.mirror(a, 2, **o)),
    (["crop", "--rect", "10,5,40,30"], lambda a, **o: q.crop(a, rect=(10, 5, 40, 30), **o)),
    (["border", "--size", "120x80", "--left", "7", "--top", "9"],
     lambda a, **o: q.border(a, (120, 80), left=7, top=9, **o)),
    (["border", "--size", "101x70", "--left", "4"], lambda a, **o: q.border(a, "101x70", 4, **o)),
    (["geometry", "--angle", "20", "--shift", "3,4", "--scale", "0.7,0.8"],
     lambda a, **o: q.geometry(a, angle=20, shift=(3, 4), scale=(0.7, 0.8), **o)),
    (["warp", "--quad", QUAD], lambda a, **o: q.warp(a, QUAD_VALUES, **o)),
    (["warp", "--quad", QUAD, "--perspective", "--size", "70x50"],
     lambda a, **o: q.warp(a, QUAD_VALUES, perspective=True, size=(70, 50), **o)),
    (["alpha", "--value", "128"], lambda a, **o: q.alpha(a, 128, **o)),
    (["to32"], lambda a, **o: q.to32(a, **o)),
    (["frame", "--colour", "#FFC828", "--margin", "5"],
     lambda a, **o: q.frame(a, "#FFC828", 5, **o)),
    (["fit", "--box", "50x50"], lambda a, **o: q.fit(a, box=(50, 50), **o)),
]
TWO_PICTURES = [
    (["compose", "--at", "10,5"], lambda a, b, **o: q.compose(a, b, at=(10, 5), **o)),
    (["compose", "--at", "-7,30", "--op", "atop-premul"],
     lambda a, b, **o: q.compose(a, b, (-7, 30), "atop-premul", **o)),
    (["merge", "--size", "120x50"], lambda a, b, **o: q.merge(a, b, (120, 50), **o)),
    (["black-on-transparent"], lambda a, b, **o: q.black_on_transparent(b, a, **o)),
]


def swapped(array):
    return array[..., [2, 1, 0, 3]] if array.ndim == 3 else array


def strided(array):
    """The same pixels in a view with other strides: every other column of a wider array, rows
    reversed twice."""
    wide = np.zeros((array.shape[0], array.shape[1] * 2) + array.shape[2:], np.uint8)
    wide[:, ::2] = array[::-1]
    view = wide[::-1, ::2]
    assert not view.flags.c_contiguous
    return view


@pytest.mark.parametrize("case", ONE_PICTURE + TWO_PICTURES, ids=lambda c: " ".join(c[0]))
def test_same_bytes_as_qorimg(case, pictures, qorimg, tmp_path):
    argv, call = case
    files, out = pictures["files"], tmp_path / "out.png"
    two = case in TWO_PICTURES
    if not two:
        qorimg(argv[0], files["main"], out, *argv[1:])
        inputs = [pictures["main"]]
    elif argv[0] == "black-on-transparent":
        qorimg(argv[0], files["overlay"], files["main"], out)
        inputs = [pictures["main"], pictures["overlay"]]
    else:
        qorimg(argv[0], files["main"], files["overlay"], out, *argv[1:])
        inputs = [pictures["main"], pictures["overlay"]]
    expected = q.load(out)
    result = call(*inputs)
    assert result.dtype == np.uint8 and result.flags.c_contiguous
    assert result.shape == expected.shape and np.array_equal(result, expected)
    # Red first: the same colours, so the bytes come back swapped.
    assert np.array_equal(swapped(call(*map(swapped, inputs), order="RGB")), expected)
    assert np.array_equal(call(*map(strided, inputs)), expected)
    # Three channels in: the picture made opaque, three channels out.
    opaque = [np.ascontiguousarray(a[..., :3]) for a in inputs]
    as_four = [np.dstack([a, np.full(a.shape[:2], 255, np.uint8)]) for a in opaque]
    assert np.array_equal(call(*opaque), call(*as_four)[..., :3])


@pytest.mark.parametrize("shape", [(1, 7, 4), (1, 1, 4), (1, 7), (1, 1)])
def test_results_own_their_memory(shape):
    # One-row results are contiguous as the library stores them; they must still be copies.
    img = np.arange(np.prod(shape), dtype=np.uint8).reshape(shape)
    first = q.gamma(img)
    kept = first.copy()
    for _ in range(20):
        q.gamma(255 - img)
    assert first.flags.owndata and np.array_equal(first, kept)


def test_grey_input_gives_grey_output(pictures):
    grey = np.ascontiguousarray(pictures["main"][..., 1])
    as_four = np.dstack([grey, grey, grey, np.full(grey.shape, 255, np.uint8)])
    for fn in (lambda a: q.blur(a, 2), q.gray, lambda a: q.rotate(a, 30), q.histeq):
        result = fn(grey)
        assert result.ndim == 2 and np.array_equal(result, fn(as_four)[..., 0])


def test_pillow_image_and_colours():
    from PIL import Image

    rgb = np.zeros((20, 30, 3), np.uint8)
    rgb[..., 0] = 255  # pure red in Pillow's order
    picture = Image.fromarray(rgb)
    out = q.blur(picture, 2, order="RGB")
    assert out.shape == (24, 34, 3) and (out[10, 10] == (255, 0, 0)).all()
    assert (q.blur(rgb[..., ::-1], 2)[10, 10] == (0, 0, 255)).all()  # the same red as BGR
    # Colours are red, green, blue whatever the order of the array.
    framed = q.frame(np.full((10, 10, 4), 255, np.uint8), "#FF0000", 3, order="RGB")
    assert tuple(framed[1, 8][:3]) == (255, 0, 0)


def test_yuv_planes_as_qorimg(pictures, qorimg, tmp_path):
    main, files = pictures["main"], pictures["files"]
    y, u, v = q.yuv420(main)
    qorimg("yuv420", files["main"], tmp_path / "a.yuv")
    assert (tmp_path / "a.yuv").read_bytes() == y.tobytes() + u.tobytes() + v.tobytes()
    qorimg("yuv420-back", tmp_path / "a.yuv", "97x61", tmp_path / "a.png")
    assert np.array_equal(q.yuv420_back(y, u, v), q.load(tmp_path / "a.png"))

    y, u, v = q.to_yv12(main)
    qorimg("to-yv12", files["main"], tmp_path / "b.yuv")
    assert (tmp_path / "b.yuv").read_bytes() == y.tobytes() + v.tobytes() + u.tobytes()
    qorimg("from-yv12", tmp_path / "b.yuv", "97x61", tmp_path / "b.png")
    assert np.array_equal(q.from_yv12(y, u, v), q.load(tmp_path / "b.png"))

    ry, ru, rv = q.yv12_resize(y, u, v, (50, 30), mode=1, angle=90)
    qorimg("yv12-resize", tmp_path / "b.yuv", "97x61", tmp_path / "c.yuv", "50x30", "--mode", "1",
           "--angle", "90")
    assert (tmp_path / "c.yuv").read_bytes() == ry.tobytes() + rv.tobytes() + ru.tobytes()
    ty, tu, tv = q.yv12_rotate(y, u, v, 270)
    qorimg("yv12-rotate", tmp_path / "b.yuv", "97x61", tmp_path / "d.yuv", "--angle", "270")
    assert ty.shape == (97, 61)
    assert (tmp_path / "d.yuv").read_bytes() == ty.tobytes() + tv.tobytes() + tu.tobytes()


def test_docstrings_carry_the_help_text(qorimg):
    for name, fn in q.COMMANDS.items():
        help_text = qorimg(name, "--help").split("\nMany files:")[0].strip()
        assert help_text in fn.__doc__, name
