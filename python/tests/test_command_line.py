"""The module against the command line: the same result files, byte for byte, for the same
seed; the series and distributions are the numbers in those files; the same messages."""
import pathlib

import duowalk
import numpy as np
import pytest

from conftest import EXAMPLES, busy_walk, run_program

EXAMPLE_FILES = sorted(EXAMPLES.glob("*/parse_file.txt"))


def file_numbers(path):
    return np.array([[float(v) for v in line.split()] for line in path.read_text().splitlines()])


@pytest.mark.parametrize("marginals", [False, True])
def test_png_draws_the_marginal_pictures_only_with_marginals(tmp_path, marginals):
    """--png draws a picture of every result file; Marginal_x, Marginal_y and
    Coincidence_probability are among them only when --marginals writes them."""
    walk = duowalk.Walk(N=4, steps=6, points=[(0, 0, 1, 1.0), (0, 0, 2, 1j)])
    parameter_file = tmp_path / "parse_file.txt"
    parameter_file.write_text(walk.to_parameter_text())
    options = ["--png", *(["--marginals"] if marginals else [])]
    status, err = run_program(parameter_file, tmp_path / "out", seed=1, options=options)
    assert status == 0, err
    added = ["Marginal_x", "Marginal_y", "Coincidence_probability"] if marginals else []
    pictures = sorted(p.name for p in (tmp_path / "out" / "png").iterdir())
    assert pictures == sorted(f"{name}.png" for name in [*duowalk.result_files, *added])
    for name in added:
        assert (tmp_path / "out" / "png" / f"{name}.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_marginal_files_are_those_of_the_command_line(tmp_path):
    """write(folder, marginals=True) as --marginals, for an ensemble: the means, and the
    standard error of the coincidence under ensemble/; the arrays are the files' numbers."""
    walk = busy_walk()
    parameter_file = tmp_path / "parse_file.txt"
    parameter_file.write_text(walk.to_parameter_text())
    status, err = run_program(parameter_file, tmp_path / "cli", seed=5,
                              options=["--marginals", "--realisations", "3"])
    assert status == 0, err
    r = walk.run(seed=5, threads=3, realisations=3)
    r.write(tmp_path / "py", marginals=True)
    added = ["Marginal_x", "Marginal_y", "Coincidence_probability"]
    cli = sorted(p.name for p in (tmp_path / "cli").iterdir())
    assert cli == sorted([*duowalk.result_files, *added, "ensemble"])
    for name in [*added, "ensemble/Coincidence_probability"]:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
    assert not (tmp_path / "cli" / "ensemble" / "Marginal_x").exists()

    n, instants = 2 * walk.N + 1, walk.steps + 1
    t, i = np.meshgrid(np.arange(instants), np.arange(-walk.N, walk.N + 1), indexing="ij")
    for name, P in (("Marginal_x", r.P_x), ("Marginal_y", r.P_y)):
        assert P.shape == (instants, n)
        lines = file_numbers(tmp_path / "cli" / name)
        np.testing.assert_array_equal(lines[:, 0], t.ravel())
        np.testing.assert_array_equal(lines[:, 1], i.ravel())
        np.testing.assert_allclose(P.ravel(), lines[:, 2], rtol=0, atol=5.1e-7, err_msg=name)
    lines = file_numbers(tmp_path / "cli" / "Coincidence_probability")
    np.testing.assert_array_equal(lines[:, 0], np.arange(instants))
    np.testing.assert_allclose(r.coincidence, lines[:, 1], rtol=0, atol=5.1e-7)


@pytest.mark.parametrize("source", [*(p.parent.name for p in EXAMPLE_FILES), "busy walk in code"])
def test_result_files_are_those_of_the_command_line(source, tmp_path):
    if source == "busy walk in code":
        walk = busy_walk()
        parameter_file = tmp_path / "parse_file.txt"
        parameter_file.write_text(walk.to_parameter_text())
    else:
        parameter_file = EXAMPLES / source / "parse_file.txt"
        walk = duowalk.read_parameters(parameter_file)
    status, err = run_program(parameter_file, tmp_path / "cli", seed=5)
    assert status == 0, err
    r = walk.run(seed=5, threads=3)
    r.write(tmp_path / "py")

    cli = sorted(p.name for p in (tmp_path / "cli").iterdir())
    assert cli == sorted(duowalk.result_files)
    assert sorted(p.name for p in (tmp_path / "py").iterdir()) == cli
    for name in cli:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name

    # The arrays are the files' numbers (six decimals): each series by its name, and
    # the distributions with walker 1's position, the files' first column, on the first axis.
    t = np.arange(walk.steps + 1)
    for name in ("mean_x", "mean_y", "xy_cov", "mean_dist", "S_x", "S_y", "H_x", "H_y", "E_f",
                 "I_xy", "Iv_xy", "H_xy"):
        lines = file_numbers(tmp_path / "cli" / name)
        np.testing.assert_array_equal(lines[:, 0], t)
        np.testing.assert_allclose(r[name], lines[:, 1], rtol=0, atol=5.1e-7, err_msg=name)
    n = 2 * walk.N + 1
    for title, P in (("Probability_Distribution", r.P),
                     ("Average_Probability_Distribution", r.P_av)):
        nodes = file_numbers(tmp_path / "cli" / title)
        assert P.shape == (n, n)
        np.testing.assert_array_equal(nodes[:, 0], np.repeat(r.positions, n))
        np.testing.assert_array_equal(nodes[:, 1], np.tile(r.positions, n))
        np.testing.assert_allclose(P.ravel(), nodes[:, 2], rtol=0, atol=5.1e-7, err_msg=title)
    if source == "busy walk in code":
        assert not np.allclose(r.P, r.P.T, atol=1e-3)  # so that the axes' order is seen


def with_record(text, record, numbers):
    """The parameter text with record `record` holding `numbers` instead."""
    lines = text.split("\n")
    label = lines[2 * (record - 1)].split()[0]
    lines[2 * (record - 1)] = " ".join([label, *map(str, numbers)])
    return "\n".join(lines)


def fault_cases():
    """Faults of the small reference walk (N = 2), as changed records and as the same walk
    changed in code."""
    line = lambda **kw: duowalk.Line(**kw)
    return [
        ("point off the lattice", {4: [3, 0]}, dict(points=[(3, 0, 1, 1), (0, 0, 2, 1j)]), 4),
        ("coin index", {6: [1, 4]}, dict(points=[(0, 0, 1, 1), (0, 0, 4, 1j)]), 6),
        ("negative steps", {2: [-1]}, dict(steps=-1), 2),
        ("no weight", {7: [0, 0], 8: [0, 0]}, dict(points=[(0, 0, 1, 0), (0, 0, 2, 0)]), 8),
        ("broken link off the line", {9: [1], 32: [1], 33: [7]},
         dict(shared_line=False, walker2=line(broken_links=[7])), 33),
        ("target off the lattice", {52: [1], 53: [0], 54: [-3]}, dict(targets=[(0, -3)]), 54),
        ("lattice too large", {1: [30000]}, dict(N=30000), 1),
    ]


@pytest.mark.parametrize("what, records, fields, record", fault_cases(),
                         ids=[c[0] for c in fault_cases()])
def test_faults_raise_the_command_lines_message(what, records, fields, record, tmp_path):
    text = (EXAMPLES / "worked" / "parse_file.txt").read_text()
    for r, numbers in records.items():
        text = with_record(text, r, numbers)
    bad = tmp_path / "parse_file.txt"
    bad.write_text(text)
    status, err = run_program(bad, tmp_path / "out", seed=1)
    assert status == 2
    message = err.strip().splitlines()[-1]
    assert message.startswith(f"duowalk: {bad}: record {record} ("), message

    with pytest.raises(ValueError) as read:
        duowalk.read_parameters(bad)
    assert "duowalk: " + str(read.value) == message
    with pytest.raises(ValueError) as parsed:
        duowalk.Walk.from_parameter_text(text, name="mine")
    assert str(parsed.value) == "mine" + message[len(f"duowalk: {bad}"):]

    # The same fault in code: the same message, the walk named "walk", at construction and,
    # for a walk changed after it, at run().
    expected = "walk" + message[len(f"duowalk: {bad}"):]
    with pytest.raises(ValueError) as built:
        duowalk.Walk(**fields)
    assert str(built.value) == expected
    w = duowalk.Walk()
    for name, value in fields.items():
        setattr(w, name, value)
    with pytest.raises(ValueError) as ran:
        w.run(seed=1)
    assert str(ran.value) == expected
