"""What Python checks and says about a walk built in code, as the command line does for its
parameter file: the same warnings (as DuowalkWarning), the same refusals (ValueError),
keywords that are no argument (TypeError), the echo and the notes through sys.stdout and
sys.stderr, a failed write as OSError, and the progress bar."""
import contextlib
import errno
import io
import subprocess
import sys
import warnings

import duowalk
import pytest

from conftest import BINARY, run_program

# Walks the command line warns about, and words of its warnings.
WARNED = [
    (dict(walker1=duowalk.Line(coin=9)), ["code 9 is not a coin kind"]),
    (dict(N=3, walker1=duowalk.Line(link_rate=1.5)), ["rate 1.5 is above 1"]),
    (dict(N=3, walker1=duowalk.Line(link_rate=-0.5)), ["rate -0.5 is below 0"]),
    (dict(N=3, shared_line=False, walker2=duowalk.Line(impurity_rate=2)),
     ["record 42", "rate 2 is above 1"]),
    (dict(walker1=duowalk.Line(per_step_coin=True, per_step_bounds=(1, 0, 0, 0, 0.5, 0.25))),
     ["record 15", "record 19"]),
    (dict(walker1=duowalk.Line(range_coins=[(0, (0, 0, 1, 0, 0, 0))])),
     ["record 26", "(number 1 on the line)"]),
    (dict(observables={"Iv_xy"}), ["record 58", "mutual information"]),
    (dict(observables={"discord", "S_x"}), ["record 59", "(they are 1, 0 and 0)"]),
    (dict(N=3, walker1=duowalk.Line(coin=-7, link_rate=3), observables={"Iv_xy", "S_y"}),
     ["code -7", "rate 3", "record 58"]),
]


def program(walk, tmp_path):
    """The command line, without --quiet (which leaves out its echo and its warnings), on
    the walk's parameter file: the file, its standard output and standard error."""
    path = tmp_path / "parse_file.txt"
    path.write_text(walk.to_parameter_text())
    done = subprocess.run([str(BINARY), "--input", str(path), "--output", str(tmp_path / "out"),
                           "--seed", "1", "--threads", "1"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return path, done.stdout, done.stderr


def command_line_warnings(walk, tmp_path):
    """The warnings the command line gives for the walk's parameter file, named as a walk
    in code is named."""
    path, _, err = program(walk, tmp_path)
    lead = f"duowalk: warning: {path}: "
    return [line.replace(lead, "walk: ", 1) for line in err.splitlines() if line.startswith(lead)]


@pytest.mark.parametrize("fields, words", WARNED, ids=lambda v: None)
def test_every_warning_of_the_command_line_is_a_duowalk_warning(fields, words, tmp_path):
    walk = duowalk.Walk(**fields)
    with pytest.warns(duowalk.DuowalkWarning) as caught:
        walk.run(seed=1, threads=1)
    given = [str(w.message) for w in caught if w.category is duowalk.DuowalkWarning]
    assert given == command_line_warnings(walk, tmp_path) == list(walk.warnings())
    for word in words:
        assert any(word in text for text in given), word
    assert issubclass(duowalk.DuowalkWarning, UserWarning)


def test_a_walk_the_command_line_says_nothing_about_runs_without_a_warning(busy, tmp_path):
    assert command_line_warnings(busy, tmp_path) == []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        busy.run(seed=1, threads=1)


def test_what_the_command_line_refuses_is_a_value_error(tmp_path):
    # No weight in the amplitudes: the command line stops at record 8.
    text = duowalk.Walk().to_parameter_text().replace(
        "point_amplitude_imaginary_part 0 1", "point_amplitude_imaginary_part 0 0").replace(
        "point_amplitude_real_part 1 0", "point_amplitude_real_part 0 0")
    path = tmp_path / "parse_file.txt"
    path.write_text(text)
    status, err = run_program(path, tmp_path / "out", 1)
    assert status != 0 and "record 8" in err and "no weight" in err
    with pytest.raises(ValueError, match="record 8.*no weight"):
        duowalk.Walk(points=[(0, 0, 1, 0), (0, 0, 2, 0)])
    w = duowalk.Walk()
    w.points = [(0, 0, 1, 0.0)]
    for act in (w.run, w.warnings):
        with pytest.raises(ValueError, match="record 8"):
            act()


def test_a_code_of_no_kind_is_warned_and_loses_the_amplitude():
    # The command line runs it (with its warning): all amplitude is lost in the first step.
    with pytest.warns(duowalk.DuowalkWarning, match="not a coin kind"):
        r = duowalk.Walk(N=2, steps=1, walker1=duowalk.Line(coin=9)).run(seed=1)
    assert r.total_probability == 0.0


@pytest.mark.parametrize("call, wrong, closest", [
    (lambda **k: duowalk.Walk(**k), "hiting", "hitting"),
    (lambda **k: duowalk.Walk(**k), "walker_1", "walker1"),
    (lambda **k: duowalk.Line(**k), "coins", "coin"),
    (lambda **k: duowalk.Line(**k), "linkrate", "link_rate"),
    (lambda **k: duowalk.Walk().run(**k), "sed", "seed"),
    (lambda **k: duowalk.Walk().run(**k), "realizations", "realisations"),
    (lambda **k: duowalk.Walk().run(**k), "xyzzy", None),
], ids=lambda v: v if isinstance(v, str) else None)
def test_an_unknown_keyword_is_named_with_the_closest(call, wrong, closest):
    with pytest.raises(TypeError) as e:
        call(**{wrong: 1})
    message = str(e.value)
    assert f"unexpected keyword argument '{wrong}'" in message
    assert (f"did you mean '{closest}'?" in message) == (closest is not None)
    assert len(message) < 400  # one line, not the overloads of the compiled function


def captured(act):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        value = act()
    return value, out.getvalue(), err.getvalue()


def test_the_echo_and_its_warnings_go_through_sys_stdout_and_stderr(tmp_path):
    walk = duowalk.Walk(N=3, steps=2, walker1=duowalk.Line(link_rate=1.5))
    path, program_out, program_err = program(walk, tmp_path)
    read, out, err = captured(lambda: duowalk.read_parameters(path, echo=True))
    assert read == walk
    # The command line's standard output: the echo, then the instants' lines.
    assert out == program_out[:program_out.index("step = 0")] and "steps = 2" in out
    warned = [line for line in program_err.splitlines(keepends=True) if "warning" in line]
    assert err == "".join(warned) and "rate 1.5 is above 1" in err
    assert captured(lambda: duowalk.read_parameters(path))[1:] == ("", "")


def test_the_notes_of_a_run_go_through_sys_stderr(tmp_path):
    # Every node a target: the first measurement finds the walkers with certainty.
    walk = duowalk.Walk(N=1, steps=3, hitting=duowalk.Hitting.FIRST_PASSAGE,
                        targets=[(i, j) for i in (-1, 0, 1) for j in (-1, 0, 1)])
    program_err = program(walk, tmp_path)[2]
    notes = [line + "\n" for line in program_err.splitlines() if "note:" in line]
    assert len(notes) == 1 and "with certainty" in notes[0]
    r, out, err = captured(lambda: walk.run(seed=1, threads=1))
    assert (out, err) == ("", notes[0])
    assert r.total_probability == 0.0


def test_a_failed_write_raises_os_error_with_errno_and_filename(tmp_path):
    r = duowalk.Walk().run(seed=1)
    plain = tmp_path / "a_file"
    plain.write_text("x")
    for folder in (plain, plain / "sub"):
        with pytest.raises(OSError) as e:
            r.write(folder)
        assert e.value.errno == errno.ENOTDIR and e.value.filename == str(folder)
        assert isinstance(e.value, NotADirectoryError) and e.value.strerror
    # A folder where a result file goes: that file cannot be put in place.
    out = tmp_path / "out"
    (out / duowalk.result_files[0]).mkdir(parents=True)
    with pytest.raises(IsADirectoryError) as e:
        r.write(out)
    assert e.value.errno == errno.EISDIR
    assert e.value.filename == str(out / duowalk.result_files[0])
    assert not (out / duowalk.result_files[1]).exists()  # nothing of the folder replaced
    r.write(tmp_path / "fine")
    assert (tmp_path / "fine" / duowalk.result_files[1]).is_file()


def run_with_progress(progress):
    walk = duowalk.Walk(N=2, steps=40)
    return captured(lambda: walk.run(seed=1, threads=1, progress=progress))[1:]


def test_progress_true_draws_tqdms_bar_on_sys_stderr():
    import tqdm  # installed by scripts/install-deps: this test is never skipped
    assert tqdm
    out, err = run_with_progress(True)
    assert out == "" and "duowalk: 100%|" in err and "41/41" in err


def test_progress_true_without_tqdm_draws_a_plain_bar(monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)  # import tqdm raises ImportError
    out, err = run_with_progress(True)
    assert out == "" and "%|" not in err
    assert err.endswith("\rduowalk: [" + "#" * 30 + "] 41/41\n")
    assert "] 1/41" in err


@pytest.mark.parametrize("progress", [False, None])
def test_progress_false_or_none_shows_nothing(progress):
    assert run_with_progress(progress) == ("", "")
