// The Python module duowalk: the library's public face (duowalk/duowalk.h)
// for Python. A walk and its lines are built by name or read from a
// parameter file, run with the interpreter's lock released, and their
// results come back as NumPy arrays over the run's own numbers.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duowalk/duowalk.h"

namespace py = pybind11;

namespace duowalk {
namespace {

// ---------------------------------------------------------------- values in
// Python values into the walk's fields, each fault naming the field.

[[noreturn]] void type_fault(const std::string& field, const std::string& wanted, py::handle got) {
  // The repr is Python's own, so the caller must hold the interpreter's lock. If the object's
  // __repr__ itself raises, that exception comes out in place of this one.
  throw py::type_error(field + " takes " + wanted + ", not " + std::string(py::repr(got)));
}

// Takes whatever has __index__: Python ints, NumPy integers and IntEnum members, and also True,
// which gives 1. A float is refused even when it is whole, so 3.0 is a type fault and not 3. The
// bounds here are those of a C int; whether the value suits its field is left to duowalk::check.
int whole_number(py::handle h, const std::string& field) {
  if (!PyIndex_Check(h.ptr())) type_fault(field, "a whole number", h);
  // PyNumber_Index returns a new reference, which v takes over. It is null when the object's
  // __index__ raised, and then that Python exception is passed on unchanged on the next line.
  const py::int_ v = py::reinterpret_steal<py::int_>(PyNumber_Index(h.ptr()));
  if (!v) throw py::error_already_set();
  int overflow = 0;
  // For an int beyond 64 bits this sets overflow and raises nothing, so both tests below are
  // needed: 2**70 is caught by overflow, 2147483648 by the comparison with INT32_MAX. After them
  // the cast to int loses nothing.
  const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
  if (overflow != 0 || n < INT32_MIN || n > INT32_MAX)
    throw py::value_error(field + ": " + std::string(py::repr(h)) +
                          " is beyond the range of a C int");
  return static_cast<int>(n);
}

// Takes floats, ints and other number types that convert to float. Strings fail the first test, so
// "0.5" is not parsed. A complex number counts as a number there, but its conversion below fails
// and ends in the same type fault. NaN and the infinities pass through as they are.
double real_number(py::handle h, const std::string& field) {
  if (!PyFloat_Check(h.ptr()) && !PyIndex_Check(h.ptr()) && !PyNumber_Check(h.ptr()))
    type_fault(field, "a real number", h);
  const double v = PyFloat_AsDouble(h.ptr());
  // PyFloat_AsDouble returns -1.0 on failure, which is also a legal value. Only the pending Python
  // error tells a failed conversion from a real -1.0.
  if (v == -1.0 && PyErr_Occurred()) {
    // The pending error has to go before type_fault calls repr, which must not run with an
    // exception set. The new message names the field, which Python's own would not.
    PyErr_Clear();
    type_fault(field, "a real number", h);
  }
  // Reached with a real -1.0 as well, since no error is pending for it.
  return v;
}

// Real numbers are taken too and get a zero imaginary part: an amplitude given as 1 becomes (1,
// 0), and 1j becomes (0, 1).
std::complex<double> complex_number(py::handle h, const std::string& field) {
  const Py_complex c = PyComplex_AsCComplex(h.ptr());
  // As in real_number, -1.0 in the real part signals failure only together with a pending error,
  // so the amplitude -1 is accepted.
  if (c.real == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    type_fault(field, "a complex number", h);
  }
  return {c.real, c.imag};
}

// Uses Python's truth value and not a test for bool: 0, None and empty containers are False, and a
// non-empty string is True whatever it says. A fault arises only when the truth test itself
// raises, as it does for a NumPy array of two elements.
bool switch_value(py::handle h, const std::string& field) {
  const int v = PyObject_IsTrue(h.ptr());
  // PyObject_IsTrue gives 1, 0 or, with an exception set, -1. That exception is cleared so that
  // the fault can name the field.
  if (v < 0) {
    PyErr_Clear();
    type_fault(field, "True or False", h);
  }
  return v == 1;
}

// The entries of an iterable (a string is refused: it is one name, not a list).
std::vector<py::object> entries(py::handle h, const std::string& field, const std::string& wanted) {
  // Bytes are refused along with strings because iterating them yields ints: b"\x01\x02" would
  // otherwise pass as the whole numbers 1 and 2.
  if (PyUnicode_Check(h.ptr()) || PyBytes_Check(h.ptr())) type_fault(field, wanted, h);
  // The items are held by reference in a vector, so callers can ask for the size and index them
  // even when the argument was a generator, which can be walked through once only.
  std::vector<py::object> out;
  PyObject* it = PyObject_GetIter(h.ptr());
  if (it == nullptr) {
    PyErr_Clear();
    type_fault(field, wanted, h);
  }
  // Owns the iterator, so it is released also when the loop or the check after it throws.
  const py::object iter = py::reinterpret_steal<py::object>(it);
  while (PyObject* item = PyIter_Next(it)) out.push_back(py::reinterpret_steal<py::object>(item));
  // PyIter_Next returns null both at the end and when the iterator raised. Without this test an
  // iterator failing half-way would look like a shorter, complete list.
  if (PyErr_Occurred()) throw py::error_already_set();
  return out;
}

// Keeps order and duplicates; an empty iterable gives an empty vector. The first entry that is no
// whole number ends the conversion, and its fault shows that entry and not the whole sequence.
std::vector<int> whole_numbers(py::handle h, const std::string& field) {
  std::vector<int> out;
  for (const py::object& e : entries(h, field, "a sequence of whole numbers"))
    out.push_back(whole_number(e, field));
  return out;
}

// Exactly six numbers, in the order the message gives. Nothing here compares a lower bound with
// its upper one.
angle_bounds bounds_of(py::handle h, const std::string& field) {
  const char* wanted = "six numbers (theta lo, theta hi, phi lo, phi hi, psi lo, psi hi)";
  const std::vector<py::object> e = entries(h, field, wanted);
  // The count is checked before the loop below indexes e[0] to e[5].
  if (e.size() != 6) type_fault(field, wanted, h);
  angle_bounds b{};
  for (std::size_t k = 0; k < 6; ++k) b[k] = real_number(e[k], field);
  return b;
}

// Two levels of iterables: each entry is a pair of a position and its own six bounds. [(3, (0, 1,
// 0, 1, 0, 1))] gives one element with position 3. Positions are neither sorted, made unique nor
// compared with N here.
std::vector<std::pair<int, angle_bounds>> range_coins_of(py::handle h) {
  const char* field = "range_coins";
  const char* wanted = "a sequence of (position, six angle bounds)";
  std::vector<std::pair<int, angle_bounds>> out;
  for (const py::object& e : entries(h, field, wanted)) {
    const std::vector<py::object> pair = entries(e, field, wanted);
    // The fault shows the entry e and not the whole argument h, so the bad pair can be found in a
    // long list.
    if (pair.size() != 2) type_fault(field, wanted, e);
    out.emplace_back(whole_number(pair[0], field), bounds_of(pair[1], field));
  }
  return out;
}

// Reads both forms of a point and stores the amplitude as two doubles. The constructor, the points
// attribute and walk_of_state share it, so the five-number form written by walk_state has to stay
// readable here.
std::vector<point> points_of(py::handle h) {
  const char* field = "points";
  const char* wanted = "a sequence of (i, j, coin, amplitude) or (i, j, coin, re, im)";
  std::vector<point> out;
  for (const py::object& e : entries(h, field, wanted)) {
    const std::vector<py::object> v = entries(e, field, wanted);
    // The length alone picks the form: (0, 0, 2, 1j) has four entries and gives re 0, im 1; (0, 0,
    // 2, 0, 1) has five and gives the same point.
    if (v.size() != 4 && v.size() != 5) type_fault(field, wanted, e);
    point p;
    p.i = whole_number(v[0], field);
    p.j = whole_number(v[1], field);
    p.coin = whole_number(v[2], field);
    if (v.size() == 4) {
      // One complex number is split into its parts. In the other branch each part must be a real
      // number of its own, so a complex value there is a fault.
      const std::complex<double> a = complex_number(v[3], field);
      p.re = a.real();
      p.im = a.imag();
    } else {
      p.re = real_number(v[3], field);
      p.im = real_number(v[4], field);
    }
    out.push_back(p);
  }
  return out;
}

// Each entry must be a pair of whole numbers. Order and duplicates are kept, and the nodes are not
// compared with N here. An empty iterable gives no targets.
std::vector<target> targets_of(py::handle h) {
  const char* field = "targets";
  const char* wanted = "a sequence of (i, j)";
  std::vector<target> out;
  for (const py::object& e : entries(h, field, wanted)) {
    const std::vector<py::object> v = entries(e, field, wanted);
    if (v.size() != 2) type_fault(field, wanted, e);
    out.push_back({whole_number(v[0], field), whole_number(v[1], field)});
  }
  return out;
}

// The switches of the costly observables, by the names Walk.observables takes.
struct observable_switch {
  // The spelling Python code uses, and also the field name given in the fault when a pickled
  // switch cannot be read.
  const char* name;
  // A pointer to a member of walk, used as w.*o.field. It lets one loop read, set or print the
  // switches without naming each of them.
  bool walk::*field;
};
// The order matters beyond printing: walk_state stores the switches by their index here and
// walk_of_state reads them back by index. Reordering the rows would give the switches of an
// existing pickle to other observables, and a row more or less makes state_entries refuse it.
constexpr observable_switch observable_switches[] = {{"S_x", &walk::S_x},
                                                     {"S_y", &walk::S_y},
                                                     {"Iv_xy", &walk::Iv_xy},
                                                     {"discord", &walk::discord},
                                                     {"E_f", &walk::E_f}};

// Gives the names quoted and joined by commas, starting "'S_x', 'S_y'", for the fault messages.
// Being built from the table, it follows any change there.
std::string observable_names() {
  std::string s;
  for (const observable_switch& o : observable_switches)
    s += std::string(s.empty() ? "" : ", ") + "'" + o.name + "'";
  return s;
}

// Replaces the whole selection: a name that is left out is switched off, and an empty iterable
// switches all of them off. The new switches are built on a copy and taken over at the end, so a
// bad name leaves w as it was.
void set_observables(walk& w, py::handle h) {
  const std::string wanted = "a set of names among " + observable_names();
  std::vector<std::string> names;
  for (const py::object& e : entries(h, "observables", wanted)) {
    // Checked entry by entry, because the cast to std::string would take bytes as well as text.
    if (!PyUnicode_Check(e.ptr())) type_fault("observables", wanted, e);
    names.push_back(e.cast<std::string>());
  }
  // The copy takes the switches while the names are still being looked up. Writing into w directly
  // would leave it half changed when a later name is unknown and the function throws.
  walk on = w;
  // All switches go off first, so that the names alone decide what is on. A name given twice just
  // sets its switch twice.
  for (const observable_switch& o : observable_switches) on.*o.field = false;
  for (const std::string& n : names) {
    // Reset for every name; it stays false when no row of the table matches, which is the fault
    // below.
    bool known = false;
    for (const observable_switch& o : observable_switches)
      if (n == o.name) on.*o.field = known = true;
    if (!known)
      throw py::value_error("observables: no observable named '" + n + "' (they are " +
                            observable_names() + ")");
  }
  // Nothing can throw from here on. The switches alone are copied back, so the other fields of w
  // are not touched.
  for (const observable_switch& o : observable_switches) w.*o.field = on.*o.field;
}

// --------------------------------------------------------------- values out

py::tuple bounds_tuple(const angle_bounds& b) {
  return py::make_tuple(b[0], b[1], b[2], b[3], b[4], b[5]);
}

// Builds a Python tuple from a vector, with f turning each element into something pybind11 can
// convert. An empty vector gives (). It makes Python objects, so the interpreter's lock must be
// held.
template <class T, class F>
py::tuple tuple_of(const std::vector<T>& v, F f) {
  py::tuple t(v.size());
  for (std::size_t k = 0; k < v.size(); ++k) t[k] = f(v[k]);
  return t;
}

// Whichever form a point was given in, it reads back as four entries with a complex amplitude, a
// form points_of takes again. w.points = w.points therefore changes nothing.
py::tuple points_tuple(const std::vector<point>& v) {
  return tuple_of(v, [](const point& p) {
    return py::make_tuple(p.i, p.j, p.coin, std::complex<double>(p.re, p.im));
  });
}

// A frozenset, because the value is built anew from the switches: a change to a plain set would
// not reach the walk. Assignment through set_observables does.
py::frozenset observables_set(const walk& w) {
  py::set s;
  for (const observable_switch& o : observable_switches)
    if (w.*o.field) s.add(o.name);
  return py::frozenset(s);
}

// ------------------------------------------------------- parameter text in

// A walk read from parameter text, through a temporary file (the library
// reads files only); a fault names `name` where the file's path would stand.
walk walk_of_text(const std::string& text, const std::string& name) {
  // mkstemp replaces the six X's in place, so the string has to be writable and holds the real
  // file name afterwards. The later removal and the message rewriting both rely on that.
  std::string path = (std::filesystem::temp_directory_path() / "duowalk-text-XXXXXX").string();
  const int fd = mkstemp(path.data());
  // Errno is turned into the OSError at once, before another library call can change it.
  if (fd < 0) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  // Opened in binary mode so the text reaches the file byte for byte. From here the stream owns
  // the descriptor, and fclose closes both.
  std::FILE* f = fdopen(fd, "wb");
  // Short-circuits when fdopen failed, so fwrite never gets a null stream. Empty text counts as
  // written, since 0 bytes were asked for and 0 were put out.
  const bool written = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The result of fclose counts, because buffered bytes may reach the disk only then and a full
  // disk shows up here. When fdopen failed there is no stream to close the descriptor, so it is
  // closed directly and the comma expression yields false.
  const bool closed = f != nullptr ? std::fclose(f) == 0 : (close(fd), false);
  if (!written || !closed) {
    // The file exists since mkstemp succeeded, so it is removed before the fault is raised.
    std::remove(path.c_str());
    const std::string message = "duowalk: could not write the parameter text to " + path;
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
  }
  try {
    // The file must be closed by now: text still sitting in the stream's buffer would be missing
    // from what is read.
    walk w = read_parameters(path);
    std::remove(path.c_str());
    return w;
  } catch (const invalid_walk& e) {
    // The same removal as on the normal path, needed because the exception skips that one.
    std::remove(path.c_str());
    std::string message = e.what();
    // Only a path at the very start is replaced; one further on stays. With the path
    // /tmp/duowalk-text-a1B2c3 and the name "text", the message "/tmp/duowalk-text-a1B2c3: x"
    // becomes "text: x".
    if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
    // Thrown as invalid_walk again so that it still comes out as ValueError, like the faults of
    // the other ways to make a walk.
    throw invalid_walk(message);
  }
}


// A C stream whose lines go to Python's sys.stdout or sys.stderr (whatever
// they are when a line is written: redirect_stdout, a notebook's), so that
// what the library prints there is seen where Python's own output is.
// Written from any thread: each line takes the interpreter's lock. What the
// Python stream raises is kept, and raised once the stream is closed.
class python_stream {
 public:
  // Stores the pointer and not a copy of the name, so the string must outlive the stream; the
  // callers pass literals. The name is the attribute of sys that write() looks up.
  explicit python_stream(const char* name) : name_(name) {
    // Zeroed, so reading, seeking and closing have no function of their own; fopencookie allows
    // that, and closing then does nothing beyond the flush.
    cookie_io_functions_t io{};
    // A lambda without captures converts to the plain C function pointer wanted here. The object
    // comes back as self, the cookie given to fopencookie below.
    io.write = [](void* self, const char* data, std::size_t size) -> ssize_t {
      return static_cast<python_stream*>(self)->write(data, size);
    };
    // The C stream holds this address for as long as it is open. The object must therefore stay
    // where it is, which is why copying is deleted below.
    file_ = fopencookie(this, "w", io);
    if (file_ == nullptr) throw std::bad_alloc();
    // Line buffering makes the C library call write() at a newline, so output appears while the
    // work goes on and not only at the end.
    std::setvbuf(file_, nullptr, _IOLBF, BUFSIZ);
  }
  python_stream(const python_stream&) = delete;
  python_stream& operator=(const python_stream&) = delete;
  ~python_stream() {
    // Reached with an open stream when close() was not called, as when an exception is on its way.
    // The flush still calls write(), and the members are alive until this body ends. What Python
    // raises during it stays in fault_ and is dropped, since a destructor must not throw.
    if (file_ != nullptr) std::fclose(file_);
  }

  // Lent, not given: the caller must not close it, and after close() it is null.
  std::FILE* file() const { return file_; }

  // Writes out what is left and raises what the Python stream raised.
  void close() {
    // Closing comes before the test of fault_, because the flush it does may be the write that
    // fails.
    std::fclose(file_);
    // Cleared before the rethrow, so that the destructor does not close the same stream a second
    // time while the exception passes.
    file_ = nullptr;
    if (fault_) std::rethrow_exception(fault_);
  }

 private:
  // Called by the C library with a piece of output. It reports every byte as taken even when
  // Python raised, so the library printing through the stream sees no write error and goes on; the
  // exception waits in fault_ for close().
  ssize_t write(const char* data, std::size_t size) {
    // Works both for a thread without the lock, as during a run, and for one that already holds
    // it, as in read_file.
    py::gil_scoped_acquire lock;
    // After the first exception the rest of the output is discarded. The first fault is thus the
    // one reported, and a broken sys.stdout is not called again and again.
    if (fault_) return static_cast<ssize_t>(size);
    try {
      // With "replace", bytes that are not valid UTF-8 become replacement characters and do not
      // raise.
      const py::str text = py::reinterpret_steal<py::str>(
          PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(size), "replace"));
      if (!text) throw py::error_already_set();
      py::module_::import("sys").attr(name_).attr("write")(text);
    } catch (...) {
      // Caught here because a C++ exception must not travel through the C library's frames, which
      // lie between this function and the code that printed.
      fault_ = std::current_exception();
    }
    return static_cast<ssize_t>(size);
  }

  const char* name_;
  std::FILE* file_ = nullptr;
  // Empty while all is well; set at most once, since write() returns early when it is set.
  std::exception_ptr fault_;
};

// Reads with the interpreter's lock held throughout. Without echo both streams are null; with it,
// the library's output goes through two python_stream objects.
walk read_file(const std::filesystem::path& path, bool echo) {
  // Opened just to learn whether it can be: a failure here still has its errno and becomes the
  // fitting OSError, such as FileNotFoundError. read_parameters then opens the path for itself.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  std::fclose(f);
  if (!echo) return read_parameters(path.string(), nullptr, nullptr);
  // When read_parameters throws, the destructors of both streams flush them on the way out, so
  // what was echoed before the fault still appears.
  python_stream out("stdout"), notes("stderr");
  walk w = read_parameters(path.string(), out.file(), notes.file());
  // The explicit close() lets an exception from sys.stdout come out of this call. If it throws,
  // notes is closed by its destructor.
  out.close();
  notes.close();
  return w;
}

// -------------------------------------------------------------------- runs

// The run's link to the interpreter, through the progress callback that
// every run has: after every instant it calls the Python progress function
// (when there is one) and lets Python handle its signals, Ctrl-C raising
// KeyboardInterrupt. Without a Python function the interpreter's lock is
// taken at most every 50 ms, so a run of short instants pays nothing for it.
struct interpreter_link {
  // Must be released with the lock held. run_walk sees to that, as its link outlives the block
  // that runs unlocked.
  py::object progress;       // None or a callable (done, instants)
  std::exception_ptr fault;  // what Python raised; the run stopped for it
  // Starts at the time of construction, so the first instant already passes the time test and
  // looks for signals.
  std::chrono::steady_clock::time_point next_check = std::chrono::steady_clock::now();

  // Runs without the lock on entry and takes it when there is something to do. Returning false
  // asks the run to stop; run_walk then finds the reason in fault.
  bool instant_done(int done, int instants) {
    const bool call = !progress.is_none();
    const auto now = std::chrono::steady_clock::now();
    // The cheap way out, without the lock. With instants of 1 ms and no Python function, about one
    // call in fifty goes past this line; with a function, every call does.
    if (!call && now < next_check) return true;
    next_check = now + std::chrono::milliseconds(50);
    py::gil_scoped_acquire lock;
    try {
      // Python acts on signals in its main thread; in another thread this call does nothing and
      // returns 0. A handler that raises, such as the one for Ctrl-C, makes it non-zero with the
      // exception set.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      // The function's return value is ignored, so it stops the run by raising and not by
      // returning False.
      if (call) progress(done, instants);
    } catch (...) {
      // Kept and not thrown on, because the caller is the library's run loop; run_walk raises it
      // again once the run has ended and the lock is back.
      fault = std::current_exception();
      return false;
    }
    return true;
  }
};

// Takes a whole number or an object with a SeedSequence's methods. None is not handled here:
// run_walk tests for it first and then leaves the seed option unset.
unsigned seed_of(py::handle h) {
  const std::string wanted =
      "seed takes None, a whole number from 0 to 4294967295 or a numpy.random.SeedSequence";
  // A SeedSequence gives its first 32-bit word: spawned sequences give
  // seeds for independent batches.
  if (py::hasattr(h, "generate_state") && py::hasattr(h, "spawn")) {
    // Asks for one word of type uint32, so the value lies in the range a seed may have. The item()
    // call turns the NumPy scalar into a plain int for the cast.
    const py::object words =
        h.attr("generate_state")(1, py::module_::import("numpy").attr("uint32"));
    return py::cast<unsigned>(words.attr("__getitem__")(0).attr("item")());
  }
  // Bool needs its own test because it has __index__ as well: without it seed=True would run as
  // seed 1.
  if (!PyIndex_Check(h.ptr()) || PyBool_Check(h.ptr()))
    throw py::type_error(wanted + ", not " + std::string(py::repr(h)));
  const py::int_ v = py::reinterpret_steal<py::int_>(PyNumber_Index(h.ptr()));
  int overflow = 0;
  // As in whole_number, overflow catches ints beyond 64 bits and the comparison the rest:
  // 4294967295 is the largest that passes, while -1 and 4294967296 are refused. The cast to
  // unsigned therefore never wraps.
  const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
  if (overflow != 0 || n < 0 || n > 4294967295LL)
    throw py::value_error(wanted + ", not " + std::string(py::repr(h)));
  return static_cast<unsigned>(n);
}

results run_walk(const walk& w, py::object seed, int threads, const std::string& spectrum,
                 int realisations, py::object progress, py::object snapshots, bool states,
                 bool keep_each) {
  // All options are converted and checked while the lock is held, since they are Python objects or
  // raise Python exceptions. A bad one raises before the run begins.
  run_options o;
  o.keep_each = keep_each;
  // Any iterable of whole numbers will do, in any order. Whether an instant lies within 0..steps
  // is not tested here.
  for (const py::object& t : entries(snapshots, "snapshots", "a list of instants"))
    o.snapshots.push_back(whole_number(t, "snapshots"));
  o.states = states;
  o.marginals = true;  // Results.P_x, P_y and coincidence are always there
  // With None the option keeps its default, which must not be confused with seed 0.
  if (!seed.is_none()) o.seed = seed_of(seed);
  if (threads < 0 || threads > 4096)
    throw py::value_error(
        "threads takes a whole number from 0 (the free processors) to 4096, not " +
        std::to_string(threads));
  o.threads = threads;
  // The two names are matched exactly, so "QR" is a fault. The check stands here because the
  // option is an enumeration with no text form.
  if (spectrum == "qr") {
    o.spectrum = spectra::qr;
  } else if (spectrum == "exact") {
    o.spectrum = spectra::exact;
  } else {
    throw py::value_error("spectra is 'qr' or 'exact', not '" + spectrum + "'");
  }
  if (realisations < 1)
    throw py::value_error("realisations takes a whole number from 1, not " +
                          std::to_string(realisations));
  o.realisations = realisations;
  // Tested now, because a value that cannot be called would otherwise fail only after the first
  // instant had been computed.
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw py::type_error("progress takes None or a function (done, instants), not " +
                         std::string(py::repr(progress)));

  interpreter_link link;
  // Moved into the link, so progress must not be used below this line. The link holds the object
  // until the function returns.
  link.progress = std::move(progress);
  // Captures the link by reference; it is declared outside the unlocked block and so outlives the
  // run that calls this.
  o.progress = [&link](int done, int instants) { return link.instant_done(done, instants); };
  python_stream notes("stderr");  // the run's notes, on sys.stderr
  o.notes = notes.file();
  // The copy has to be made before the lock is released below; from then on the run reads own
  // alone.
  const walk own = w;  // other Python threads may change w while this one runs
  // Lets the results be made inside the unlocked block and returned after it. It stays empty when
  // the run was stopped.
  std::optional<results> r;
  {
    // Until the end of this block no Python object may be touched directly. The progress callback
    // and the notes stream each take the lock for themselves.
    py::gil_scoped_release unlocked;
    try {
      r = run(own, o);
    } catch (const interrupted&) {
      // With a fault in the link the stop was asked for by instant_done, and the Python exception
      // is raised below in its place. Without one the interruption has another cause and is passed
      // on.
      if (!link.fault) throw;
    }
  }
  // Outside the block, so the lock is held again. It comes before r is used, because r is empty
  // after a stop, and before notes.close(), so that the exception that stopped the run wins over
  // one from sys.stderr.
  if (link.fault) std::rethrow_exception(link.fault);
  // Writes out the last notes. An exception that sys.stderr raised during the run comes out here,
  // in which case the results are not returned.
  notes.close();
  return *r;
}

// ----------------------------------------------------------------- results

// A read-only array over numbers that `owner` (a Results object) keeps alive.
py::array view(std::span<const double> values, std::vector<py::ssize_t> shape, py::handle owner) {
  // Naming an owner makes pybind11 point at the numbers without copying them and keep a reference
  // to the owner in the array. With no strides given the layout is row by row, the last index
  // running fastest.
  py::array a(py::dtype::of<double>(), std::move(shape), {}, values.data(), owner);
  // Needed because an array over an owner that is no array itself starts out writeable, and the
  // numbers are const.
  a.attr("flags").attr("writeable") = false;
  return a;
}

// Takes the Python object and not a const results&, because the view needs that object as its
// owner. It serves series(), indexing and, once the name has been found, attribute access.
py::array series_view(py::object self, const std::string& name) {
  const results& r = self.cast<const results&>();
  std::span<const double> s;
  try {
    s = r.series(name);
  } catch (const std::out_of_range&) {
    // Left alone, std::out_of_range would become Python's IndexError; a lookup by name should
    // raise KeyError.
    throw py::key_error("no series named '" + name + "'");
  }
  return view(s, {static_cast<py::ssize_t>(s.size())}, self);
}

py::array distribution_view(py::object self, bool average) {
  const results& r = self.cast<const results&>();
  // N = 2 gives 5, so the view is 5 by 5, with walker 1's position the first axis.
  const py::ssize_t n = 2 * r.N() + 1;
  return view(average ? r.P_av() : r.P(), {n, n}, self);
}

// Walker 1's (or 2's) position distribution at every instant, [t, i + N].
py::array marginal_view(py::object self, bool walker1) {
  const results& r = self.cast<const results&>();
  // For steps = 3 and N = 2 the shape is 4 by 5: one row per instant. run_walk always asks for the
  // marginals, so a run made from Python has them.
  return view(walker1 ? r.P_x() : r.P_y(), {r.instants(), 2 * r.N() + 1}, self);
}

// The snapshot of instant t, [i + N, j + N].
py::array snapshot_view(py::object self, int t) {
  const results& r = self.cast<const results&>();
  const py::ssize_t n = 2 * r.N() + 1;
  try {
    // r.snapshot throws for an instant that was not kept; as with the series, that becomes
    // KeyError and not IndexError.
    return view(r.snapshot(t), {n, n}, self);
  } catch (const std::out_of_range&) {
    throw py::key_error("no snapshot of instant " + std::to_string(t));
  }
}

// The state kept at instant t, a new complex array [i + N, j + N, c1, c2].
py::array state_array(const results& r, int t) {
  // A copy, unlike the other arrays: it can be changed and handed to Walk(initial_state=...)
  // without touching the results.
  std::span<const std::complex<double>> psi;
  try {
    psi = r.state(t);
  } catch (const std::out_of_range&) {
    throw py::key_error("no state kept at instant " + std::to_string(t) +
                        " (run(states=True) keeps those of the snapshots and the last)");
  }
  const py::ssize_t n = 2 * r.N() + 1;
  // For N = 2 this is 5 * 5 * 2 * 2 = 100 amplitudes. The copy below fills them in order, so psi
  // must hold exactly that many, c2 running fastest, then c1, j and i.
  py::array_t<std::complex<double>> a({n, n, py::ssize_t{2}, py::ssize_t{2}});
  std::copy(psi.begin(), psi.end(), a.mutable_data());
  return a;
}

// An initial state given as an array of shape (2N + 1, 2N + 1, 2, 2), in
// the walk's layout; None: none.
std::vector<std::complex<double>> initial_state_of(py::handle h, int N) {
  // An empty vector is how a walk says that it has no state of its own and starts from its points.
  if (h.is_none()) return {};
  // Nested lists, real arrays and arrays in column order are all converted to one contiguous
  // complex array in row order. On failure ensure() clears Python's error and returns an empty
  // object, so type_fault can raise its own.
  const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast> a =
      py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>::ensure(h);
  if (!a) type_fault("initial_state", "an array of complex numbers", h);
  // N is widened before it is doubled, so a very large N does not overflow int. A negative N gives
  // a length that no array has and is refused below.
  const py::ssize_t n = 2 * static_cast<py::ssize_t>(N) + 1;
  // Writes the shape as Python would, for the fault message: (5, 5) for two axes, (5,) with its
  // comma for one, () for none.
  std::string shape = "(";
  for (py::ssize_t d = 0; d < a.ndim(); ++d) shape += (d ? ", " : "") + std::to_string(a.shape(d));
  shape += a.ndim() == 1 ? ",)" : ")";
  // The number of axes is tested first, because asking for a.shape(d) beyond it would throw an
  // error of its own.
  if (a.ndim() != 4 || a.shape(0) != n || a.shape(1) != n || a.shape(2) != 2 || a.shape(3) != 2)
    throw py::value_error("initial_state: takes an array of shape (2N + 1, 2N + 1, 2, 2) = (" +
                          std::to_string(n) + ", " + std::to_string(n) +
                          ", 2, 2) for N = " + std::to_string(N) + ", not " + shape);
  return std::vector<std::complex<double>>(a.data(), a.data() + a.size());
}

// The reverse of initial_state_of: None for an empty vector, else a fresh array. Changing that
// array does not change the walk; it has to be assigned back.
py::object initial_state_array(const walk& w) {
  if (w.initial_state.empty()) return py::none();
  const py::ssize_t n = 2 * static_cast<py::ssize_t>(w.N) + 1;
  py::array_t<std::complex<double>> a({n, n, py::ssize_t{2}, py::ssize_t{2}});
  // N may have been changed after the state was set. A state made for N = 2 has 100 amplitudes,
  // while N = 3 wants 7 * 7 * 4 = 196, and the array below would then be filled in part only.
  if (static_cast<py::ssize_t>(w.initial_state.size()) != a.size())
    throw py::value_error("initial_state: does not fit N = " + std::to_string(w.N));
  std::copy(w.initial_state.begin(), w.initial_state.end(), a.mutable_data());
  return a;
}

// Two walks are equal when their parameter texts and initial states are.
bool same_walk(const walk& a, const walk& b) {
  // The states are cleared on copies, because parameter_text refuses a walk that has one. They are
  // compared directly instead.
  walk a_points = a, b_points = b;
  a_points.initial_state.clear();
  b_points.initial_state.clear();
  // The states come first, so two walks that differ there are told apart without writing out
  // either text.
  return a.initial_state == b.initial_state && parameter_text(a_points) == parameter_text(b_points);
}

// ------------------------------------------------------------------ repr

bool same_line(const line& a, const line& b) {
  // Compares field by field, so a field added to line has to be added here too, or lines differing
  // in it count as equal. Besides __eq__, the repr of a walk uses it to leave out default lines. A
  // NaN rate makes a line unequal even to its own copy.
  return a.coin == b.coin && a.link_rate == b.link_rate && a.broken_links == b.broken_links &&
         a.per_step_coin == b.per_step_coin && a.per_step_bounds == b.per_step_bounds &&
         a.impurity_rate == b.impurity_rate && a.range_coins == b.range_coins && a.walls == b.walls;
}

// Lists the fields that differ from a default line, in the form of a constructor call: a link rate
// of 0.1 gives duowalk.Line(link_rate=0.1), a default line duowalk.Line().
std::string repr_of(const line& l) {
  const line d;
  std::vector<std::string> f;
  // The values go through Python's repr, so a float is printed with the digits that read back to
  // the same number.
  auto add = [&f](const char* name, py::handle v) {
    f.push_back(std::string(name) + "=" + std::string(py::repr(v)));
  };
  if (l.coin != d.coin) add("coin", py::int_(code_of(l.coin)));
  if (l.link_rate != d.link_rate) add("link_rate", py::float_(l.link_rate));
  if (l.broken_links != d.broken_links)
    add("broken_links", tuple_of(l.broken_links, [](int a) { return py::int_(a); }));
  if (l.per_step_coin != d.per_step_coin) add("per_step_coin", py::bool_(l.per_step_coin));
  if (l.per_step_bounds != d.per_step_bounds)
    add("per_step_bounds", bounds_tuple(l.per_step_bounds));
  if (l.impurity_rate != d.impurity_rate) add("impurity_rate", py::float_(l.impurity_rate));
  if (l.range_coins != d.range_coins)
    add("range_coins", tuple_of(l.range_coins, [](const std::pair<int, angle_bounds>& c) {
          return py::make_tuple(c.first, bounds_tuple(c.second));
        }));
  if (l.walls != d.walls) add("walls", py::bool_(l.walls));
  std::string s = "duowalk.Line(";
  for (std::size_t k = 0; k < f.size(); ++k) s += (k ? ", " : "") + f[k];
  return s + ")";
}

// N, steps and points are always shown; the other fields only when they differ from their
// defaults.
std::string repr_of(const walk& w) {
  const walk d;
  std::string s = "duowalk.Walk(N=" + std::to_string(w.N) + ", steps=" + std::to_string(w.steps) +
                  ", points=" + std::string(py::repr(points_tuple(w.points)));
  auto add = [&s](const std::string& name, const std::string& v) { s += ", " + name + "=" + v; };
  // Record 9 has three cases: the shared line prints nothing, separate lines print
  // shared_line=False, and another code, 2 for example, prints different_line=2. Never both names,
  // since the constructor refuses them together.
  if (w.different_line == line_mode::separate) add("shared_line", "False");
  if (w.different_line != line_mode::shared && w.different_line != line_mode::separate)
    add("different_line", std::to_string(static_cast<int>(w.different_line)));
  if (!same_line(w.walker1, d.walker1)) add("walker1", repr_of(w.walker1));
  if (!same_line(w.walker2, d.walker2)) add("walker2", repr_of(w.walker2));
  if (!w.targets.empty())
    add("targets",
        py::repr(tuple_of(w.targets, [](const target& t) { return py::make_tuple(t.i, t.j); })));
  if (w.hitting != d.hitting) add("hitting", std::to_string(static_cast<int>(w.hitting)));
  std::string obs;  // in a fixed order, whatever the hashing of strings
  for (const observable_switch& o : observable_switches)
    if (w.*o.field) obs += std::string(obs.empty() ? "{" : ", ") + "'" + o.name + "'";
  if (!obs.empty()) add("observables", obs + "}");
  if (w.display) add("display", "True");
  // -0.0 compares equal to 0.0, so the sign bit is tested as well; otherwise a phase of -0.0 would
  // look like the default.
  if (w.collision_phase != 0.0 || std::signbit(w.collision_phase))
    add("collision_phase", std::string(py::repr(py::float_(w.collision_phase))));
  // A placeholder for the amplitudes, so the repr of such a walk cannot be evaluated back into
  // one.
  if (!w.initial_state.empty()) add("initial_state", "<(2N + 1, 2N + 1, 2, 2) array>");
  return s + ")";
}

// ------------------------------------------------------ pickles and bytes
// A walk, a line and results as plain values for pickle and copy, every
// field of each (a walk with an initial_state has no parameter text, so its
// fields are taken one by one); results as the library's own bytes.

py::tuple line_state(const line& l) {
  // Eight plain values whose positions are the format: line_of_state reads them by index, so a
  // change of order or number has to be made in both functions.
  return py::make_tuple(code_of(l.coin), l.link_rate,
                        tuple_of(l.broken_links, [](int a) { return py::int_(a); }),
                        l.per_step_coin, bounds_tuple(l.per_step_bounds), l.impurity_rate,
                        tuple_of(l.range_coins,
                                 [](const std::pair<int, angle_bounds>& c) {
                                   // The same nesting of position and bounds that range_coins_of
                                   // reads.
                                   return py::make_tuple(c.first, bounds_tuple(c.second));
                                 }),
                        l.walls);
}

// The entries of a pickled value, which must be a tuple of n.
py::tuple state_entries(py::handle h, std::size_t n, const char* what) {
  // The exact length is required, so a state with a field more or less is refused before any entry
  // is read by index.
  if (!PyTuple_Check(h.ptr()) || static_cast<std::size_t>(PyTuple_Size(h.ptr())) != n)
    throw py::value_error(std::string("duowalk: not the pickled state of a ") + what);
  return py::reinterpret_borrow<py::tuple>(h);
}

// Goes through the converters the constructor uses, so an entry of the wrong kind gives a fault
// that names its field.
line line_of_state(py::handle h) {
  const py::tuple t = state_entries(h, 8, "duowalk.Line");
  line l;
  // Any int is kept as a code, known or not, so a line with an unusual coin code survives
  // pickling.
  l.coin = static_cast<coin_kind>(whole_number(t[0], "coin"));
  l.link_rate = real_number(t[1], "link_rate");
  l.broken_links = whole_numbers(t[2], "broken_links");
  l.per_step_coin = switch_value(t[3], "per_step_coin");
  l.per_step_bounds = bounds_of(t[4], "per_step_bounds");
  l.impurity_rate = real_number(t[5], "impurity_rate");
  l.range_coins = range_coins_of(t[6]);
  l.walls = switch_value(t[7], "walls");
  return l;
}

py::tuple walk_state(const walk& w) {
  // The values alone are stored, without names; their order is that of the observable_switches
  // table.
  py::tuple switches(std::size(observable_switches));
  for (std::size_t k = 0; k < std::size(observable_switches); ++k)
    switches[k] = py::bool_(w.*observable_switches[k].field);
  // Twelve entries, read back by index in walk_of_state. Points take the five-number form with
  // both parts as doubles, lines are nested tuples, and the initial state is its raw memory: 100
  // amplitudes of 16 bytes make 1600 bytes for N = 2, none for a walk without one.
  return py::make_tuple(
      w.N, w.steps,
      tuple_of(w.points,
               [](const point& p) { return py::make_tuple(p.i, p.j, p.coin, p.re, p.im); }),
      static_cast<int>(w.different_line), line_state(w.walker1), line_state(w.walker2),
      tuple_of(w.targets, [](const target& t) { return py::make_tuple(t.i, t.j); }),
      static_cast<int>(w.hitting), switches, w.display, w.collision_phase,
      py::bytes(reinterpret_cast<const char*>(w.initial_state.data()),
                w.initial_state.size() * sizeof(std::complex<double>)));
}

// The walk of a pickled state as it was, unchecked (as the attributes take
// values); the initial state must fit N.
walk walk_of_state(py::handle h) {
  // Unlike the constructor this does not end with duowalk::check, so a walk whose attributes were
  // set to values a run would refuse can still be pickled and copied.
  const py::tuple t = state_entries(h, 12, "duowalk.Walk");
  walk w;
  // N is read before the initial state, whose size is checked against it further down.
  w.N = whole_number(t[0], "N");
  w.steps = whole_number(t[1], "steps");
  w.points = points_of(t[2]);
  w.different_line = static_cast<line_mode>(whole_number(t[3], "different_line"));
  w.walker1 = line_of_state(t[4]);
  w.walker2 = line_of_state(t[5]);
  w.targets = targets_of(t[6]);
  w.hitting = static_cast<hitting_mode>(whole_number(t[7], "hitting"));
  // Tested for its own length as well, because the loop below indexes it by the rows of the table.
  const py::tuple switches = state_entries(t[8], std::size(observable_switches), "duowalk.Walk");
  for (std::size_t k = 0; k < std::size(observable_switches); ++k)
    w.*observable_switches[k].field = switch_value(switches[k], observable_switches[k].name);
  w.display = switch_value(t[9], "display");
  w.collision_phase = real_number(t[10], "collision_phase");
  // The cast below would accept a text string too, so the type is tested first.
  if (!PyBytes_Check(t[11].ptr()))
    throw py::value_error("duowalk: not the pickled state of a duowalk.Walk");
  // The string is just a container of bytes here; zeros inside it are kept.
  const std::string amplitudes = t[11].cast<std::string>();
  // A negative N counts as 0, since turning it into an unsigned number would give a huge one. For
  // N = 2, n is 5 and the size wanted below is 4 * 5 * 5 * 16 = 1600 bytes.
  const std::size_t n = 2 * static_cast<std::size_t>(w.N < 0 ? 0 : w.N) + 1;
  if (!amplitudes.empty() && amplitudes.size() != 4 * n * n * sizeof(std::complex<double>))
    throw py::value_error("initial_state: does not fit N = " + std::to_string(w.N));
  // Sized from the byte count that was just checked, so the copy below fills the vector exactly:
  // 1600 bytes give 100 amplitudes.
  w.initial_state.resize(amplitudes.size() / sizeof(std::complex<double>));
  if (!amplitudes.empty())  // a walk without a state of its own: no bytes, no copy
    std::memcpy(w.initial_state.data(), amplitudes.data(), amplitudes.size());
  return w;
}

// The single way results become bytes, used for pickles and for _results_bytes, so both carry the
// same format.
py::bytes bytes_of(const results& r) {
  const std::vector<char> b = results_bytes(r);
  return py::bytes(b.data(), b.size());
}

// Results from their bytes; ValueError for bytes that are not results of this build.
results results_of(py::handle h) {
  if (!PyBytes_Check(h.ptr()))
    throw py::type_error("duowalk: results are read from bytes, not " + std::string(py::repr(h)));
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Lends the bytes object's own buffer, without a copy. It stays valid while the caller holds the
  // object, which lasts through the call below.
  PyBytes_AsStringAndSize(h.ptr(), &data, &size);
  try {
    return results_of_bytes(std::span<const char>(data, static_cast<std::size_t>(size)));
  } catch (const std::runtime_error& e) {
    // A runtime_error would come out as Python's RuntimeError; unusable input is a ValueError
    // here.
    throw py::value_error(e.what());
  }
}

// -------------------------------------------------------------- the docs

// The module's docstring; %zu: the number of result files.
constexpr const char* module_doc = R"(The discrete-time quantum walk of two particles.

Each particle walks on a cycle of 2N + 1 sites, positions -N..N; the pair is
one state on the (2N + 1) x (2N + 1) torus with four coin amplitudes per
node. A step applies the Kronecker product of the two walkers' 2 x 2 coins,
then moves every amplitude.

    import duowalk
    w = duowalk.Walk(N=20, steps=20, observables={"S_x", "S_y"},
                     points=[(0, 0, 1, 1), (0, 0, 2, 1j)])  # (|01> + i|10>)/sqrt 2
    r = w.run(seed=7)
    r.mean_dist, r.P                   # NumPy arrays
    r.write("Output")                  # the command line's %zu result files

Walk     a walk: the 61 records of a parameter file, by name
Line     one walker's line: coins, broken links, reflecting ends
Results  what a run recorded
Coin, Hitting, LineMode  the names of the codes of Line.coin, Walk.hitting
         and Walk.different_line ("hadamard", Hitting.FIRST_PASSAGE, ...)
DuowalkWarning  what the command line warns about, when a walk runs
read_parameters(path) reads a parameter file into a Walk.
coin_kinds    the coin kinds by their codes, {code: name}
result_files  the names of the result files, in the order they are written)";

// The Line docstring: its head, then a line per coin kind, then its fields.
constexpr const char* line_doc_head =
    R"(One walker's line of 2N + 1 sites: its coins, its links and its ends.

Every field is a keyword argument of the constructor and an attribute.
Default in brackets; the records of walker 1's line in the parameter file
(walker 2's are 21 records further on).

coin : Coin  [Coin.HADAMARD]
    Coin kind at every position (record 13): a duowalk.Coin, its lower-case
    name ("hadamard") or its code, one of duowalk.coin_kinds; read back as
    the Coin. Any other code is kept, read back as the int, and acts as the
    zero coin (run() warns about it):
)";

// line_doc appends this right after the generated coin lines, so it has to begin with a field
// entry and not with a blank line or a heading.
constexpr const char* line_doc_fields = R"(link_rate : float  [0.0]
    Probability that a link breaks for one step (record 10).
broken_links : sequence of int  [()]
    Positions a of the links a <-> a + 1 broken in every step (records 11,
    12). Read back as a tuple.
per_step_coin : bool  [False]
    A random three-angle coin drawn anew in every step, the same at every
    position of the line, its angles within per_step_bounds (record 14).
per_step_bounds : six floats  [(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)]
    Bounds of that coin's angles in radians: theta lo, theta hi, phi lo,
    phi hi, psi lo, psi hi (records 15-20).
impurity_rate : float  [0.0]
    Probability of a random coin impurity per interior position and step
    (record 21).
range_coins : sequence of (position, six floats)  [()]
    Positions holding a position-range random coin, each with the bounds of
    its angles, as per_step_bounds (records 22-29). Read back as a tuple.
walls : bool  [False]
    Reflecting ends: the flip coin at -N and +N (record 30).

The three-angle coin is U(theta, phi, psi) = [[e^{i psi} cos theta,
e^{i phi} sin theta], [e^{-i phi} sin theta, -e^{-i psi} cos theta]]. At a
position, a reflecting end goes before a position-range coin, that before
the per-step coin, that before the code.)";

// Handed to pybind11 as it stands and not run through with_file_count, so a percent sign here
// needs no doubling.
constexpr const char* walk_doc =
    R"(A walk of two particles: the 61 records of a parameter file, by name.

Walker 1 is at position i, walker 2 at j, both in -N..N on cycles of 2N + 1
sites. Each walker has a two-level coin, component 0 moving it toward +1 and
component 1 toward -1; the joint coin index is k = 2 c1 + c2.

Every field is a keyword argument of the constructor and an attribute.
Default in brackets; the records of the parameter file in parentheses.

N : int  [2]
    Half-width: each walker's positions are -N..N (record 1).
steps : int  [3]
    Number of steps; the instants t = 0..steps are recorded (record 2).
points : sequence of (i, j, coin, amplitude) or (i, j, coin, re, im)
         [((0, 0, 1, 1), (0, 0, 2, 1j))]
    The initial state, one amplitude per entry: walker 1 at i, walker 2 at
    j, joint coin index coin = 2 c1 + c2 in 0..3, and the amplitude as a
    complex number or its real and imaginary parts. The state is normalised
    when the walk is set up (records 3-8). Read back as a tuple of
    (i, j, coin, complex).
shared_line : bool  [True]
    True: walker 2 walks on walker 1's line, its coins and links, and
    walker2 is not used; False: each walker has its own line (record 9, 0
    or 1).
different_line : LineMode  [LineMode.SHARED]
    Record 9 itself: LineMode.SHARED (0, "shared") is shared_line True,
    LineMode.SEPARATE (1, "separate") is shared_line False; given as the
    member, its lower-case name or the code. Files may hold other values,
    which the walk keeps as they are (read back as the int). Give the
    constructor shared_line or different_line, not both.
walker1, walker2 : Line  [Line()]
    Each walker's line (records 10-30 and 31-51); see help(duowalk.Line).
    Changed in place (w.walker1.coin = 3) or replaced.
targets : sequence of (i, j)  [()]
    Target nodes of the hitting measurement, walker 1 at i and walker 2 at
    j (records 52-54). Read back as a tuple.
hitting : Hitting  [Hitting.NONE]
    The hitting measurement on the targets (record 55): Hitting.NONE (0),
    ONE_SHOT (1) probability, FIRST_PASSAGE (2), FIRST_PASSAGE_WITH_HITTING_TIMES
    (3); given as the member, its lower-case name ("first_passage") or the
    code. Other codes are kept (read back as the int) and measure nothing.
observables : set of names  [frozenset()]
    The costly observables to compute (records 56-60): "S_x", "S_y" (von
    Neumann entropy of walker 1's, walker 2's position), "Iv_xy" (von
    Neumann mutual information; computed only with S_x and S_y), "discord"
    (quantum discord; only with Iv_xy, S_x and S_y), "E_f" (entanglement of
    formation). A series whose observable is off stays zero. Read back as
    a frozenset.
display : bool  [False]
    Record 61: the command line shows its result files through gnuplot.
    Kept for the parameter file; run() shows nothing.
collision_phase : float  [0.0]
    Record 62, radians: after each step's shift every amplitude where both
    walkers stand on the same site is multiplied by exp(i collision_phase),
    an interaction of the walkers where they meet; 0 none.

The values are checked as the records of a parameter file are: a fault
raises ValueError with the command line's message, naming the record:
"walk: record 4 (walker-1 position of each initial point): value 3 (number
1 on the line) is outside -2..2". The constructor checks the walk it makes;
run() checks it again, after any change to its attributes, and gives every
warning the command line would give for the walk's parameter file as a
duowalk.DuowalkWarning with its text (Walk.warnings() lists them). A field
given a value of the wrong kind, or a keyword that is no field, raises
TypeError. Sequence fields read back as
tuples (points, targets) or a frozenset (observables): assign a new value
to change them.)";

constexpr const char* results_doc =
    R"(What a run recorded: the series of every instant and the joint distributions.

Every series is a NumPy array of instants = steps + 1 entries, index t, by
name: r["mean_dist"], r.series("mean_dist") or r.mean_dist; r.series_names
lists them in the order of the result files. They are:

S_c, H_c          von Neumann and Shannon entropy of the coin state (both nats)
mean_x, mean_y    mean position of walker 1, walker 2 (sites)
xy_cov            position covariance (sites^2)
mean_dist         mean distance |i - j| (sites)
S_x, S_y          von Neumann entropy of walker 1's, walker 2's position (nats)
H_x, H_y, H_xy    Shannon entropy of walker 1's, walker 2's, the joint position (bits)
I_xy, Iv_xy       Shannon (bits) and von Neumann (nats) mutual information
E_f               entanglement of formation (nats)
one_shot_prob_hit probability on the targets, state untouched (hitting 1)
first_time_hit    first-passage probability, given no hit before (hitting 2, 3)
concurrent_hit_time, av_hitting_time
                  cumulative hit probability and sum of tau f(tau) (hitting 3)
S_y_pi            entropy of walker 2 after a position measurement of walker 1 (nats)
quantum_discord   quantum discord (nats)

P and P_av are the joint position distributions of the last instant and
their average over all instants, (2N + 1) x (2N + 1) arrays with walker 1's
position the first axis: P[i + N, j + N]; positions is the axis -N..N.

P_x and P_y are walker 1's and walker 2's position distributions at every
instant, (steps + 1) x (2N + 1) arrays: P_x[t, i + N]; coincidence is the
probability sum_i P(i, i) that both walkers are on one site, per instant.

The arrays are read-only views over the run's own numbers, without a copy:
each keeps the results alive (its base is the Results object). Use
numpy.array(r.P) for a copy to change.)";

// A docstring holding the number of result files for its %zu.
std::string with_file_count(const char* doc) {
  // The three characters of %zu grow to at most 20 digits, so 32 bytes beyond the text leave room
  // for the number and the closing zero.
  std::vector<char> s(std::strlen(doc) + 32);
  // The docstring itself is the format, so it must hold one %zu and no other percent sign unless
  // doubled.
  std::snprintf(s.data(), s.size(), doc, result_file_names().size());
  return s.data();
}

// The coin table is generated from coin_codes(), so the documentation follows the codes the
// library knows.
std::string line_doc() {
  std::string doc = line_doc_head;
  for (const coin_code& c : coin_codes()) {
    // The usual line start is four spaces, a code padded to four characters and two spaces, ten in
    // all; code 3 gives seven spaces, the 3 and two more. A code of up to nine characters fits,
    // and snprintf would cut a longer one short.
    char code[16];
    std::snprintf(code, sizeof code, "    %4d  ", c.code);
    doc += code + c.coin + "\n";
  }
  return doc + line_doc_fields;
}

// Lists each code with its name, separated by commas, for the help on Line.coin; line_doc uses the
// longer descriptions instead.
std::string coin_doc() {
  std::string kinds;
  for (const coin_code& c : coin_codes())
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(c.code) + " " + c.name;
  return "Coin kind at every position, a duowalk.Coin, its lower-case name or its code: " + kinds +
         "; any other code acts as the zero coin (duowalk.coin_kinds) [Coin.HADAMARD].";
}

// Passed through with_file_count, so the text must keep its single %zu and gain no other percent
// sign.
std::string write_doc() {
  return with_file_count(
      "write(folder, marginals=False)\n\nWrites the %zu result files (duowalk.result_files) into "
      "folder (made when missing), byte for byte as the command line writes them with the same "
      "seed; marginals: also Marginal_x, Marginal_y and Coincidence_probability, as --marginals "
      "does. A file or folder that cannot be written raises OSError with its errno, filename "
      "and reason (e.g. NotADirectoryError), and no file of its folder is replaced.");
}

}  // namespace
}  // namespace duowalk

// Runs once, when the module is first imported. An exception thrown in here makes the import fail.
PYBIND11_MODULE(_core, m) {
  using namespace duowalk;
  // The temporary string lives to the end of this statement, by when Python has its own copy.
  m.doc() = with_file_count(module_doc).c_str();
  // Every function's docstring starts with its signature in Python's terms.
  py::options options;
  // Holds for the definitions made while options exists, which is the rest of this function.
  options.disable_function_signatures();
  m.attr("__version__") = version();
  py::dict kinds;
  // Maps code to name, so a code that is missing here is one the library does not know by name.
  for (const coin_code& c : coin_codes()) kinds[py::int_(c.code)] = c.name;
  m.attr("coin_kinds") = kinds;
  m.attr("result_files") =
      tuple_of(result_file_names(), [](const std::string& s) { return py::str(s); });

  // invalid_walk derives from std::invalid_argument, which pybind11 already
  // raises as ValueError; said here once, for every function.
  py::register_exception_translator([](std::exception_ptr p) {
    // The newest translator is tried first. An exception of another type leaves this function
    // through the rethrow, and pybind11 then offers it to the translators registered before.
    try {
      if (p) std::rethrow_exception(p);
    } catch (const invalid_walk& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  // The defaults of the keyword arguments are read from this object, so they follow the C++
  // struct. The signature texts are written by hand and have to be kept in step.
  const line line_defaults;
  // Line must be registered before Walk: the defaults for walker1 and walker2 are turned into
  // Python objects while Walk's constructor is defined, which needs this type to be known.
  py::class_<line>(m, "Line", line_doc().c_str())
      .def(py::init([](py::handle coin, py::handle link_rate, py::handle broken_links,
                       py::handle per_step_coin, py::handle per_step_bounds,
                       py::handle impurity_rate, py::handle range_coins, py::handle walls) {
             // The arguments arrive as plain handles, so the converters above decide what is
             // accepted and name the field in a fault, which pybind11's own argument conversion
             // would not. A line is not range-checked on its own; that happens when a Walk is made
             // from it.
             line l;
             // Any int becomes a coin kind, known code or not; reading the attribute back gives
             // the int through code_of.
             l.coin = static_cast<coin_kind>(whole_number(coin, "coin"));
             l.link_rate = real_number(link_rate, "link_rate");
             l.broken_links = whole_numbers(broken_links, "broken_links");
             l.per_step_coin = switch_value(per_step_coin, "per_step_coin");
             l.per_step_bounds = bounds_of(per_step_bounds, "per_step_bounds");
             l.impurity_rate = real_number(impurity_rate, "impurity_rate");
             l.range_coins = range_coins_of(range_coins);
             l.walls = switch_value(walls, "walls");
             return l;
           }),
           py::kw_only(), py::arg("coin") = code_of(line_defaults.coin),
           py::arg("link_rate") = line_defaults.link_rate, py::arg("broken_links") = py::tuple(),
           py::arg("per_step_coin") = line_defaults.per_step_coin,
           py::arg("per_step_bounds") = bounds_tuple(line_defaults.per_step_bounds),
           py::arg("impurity_rate") = line_defaults.impurity_rate,
           py::arg("range_coins") = py::tuple(), py::arg("walls") = line_defaults.walls,
           "Line(*, coin=0, link_rate=0.0, broken_links=(), per_step_coin=False,\n"
           "     per_step_bounds=(0.0, 0.0, 0.0, 0.0, 0.0, 0.0), impurity_rate=0.0,\n"
           "     range_coins=(), walls=False)\n\n"
           "A walker's line; the fields are described in help(duowalk.Line).")
      .def_property(
          "coin", [](const line& l) { return code_of(l.coin); },
          [](line& l, py::handle v) { l.coin = static_cast<coin_kind>(whole_number(v, "coin")); },
          coin_doc().c_str())
      .def_property(
          "link_rate", [](const line& l) { return l.link_rate; },
          [](line& l, py::handle v) { l.link_rate = real_number(v, "link_rate"); },
          "Probability that a link breaks for one step [0.0].")
      .def_property(
          "broken_links",
          [](const line& l) { return tuple_of(l.broken_links, [](int a) { return py::int_(a); }); },
          [](line& l, py::handle v) { l.broken_links = whole_numbers(v, "broken_links"); },
          "Positions a of the links a <-> a + 1 broken in every step, a tuple [()].")
      .def_property(
          "per_step_coin", [](const line& l) { return l.per_step_coin; },
          [](line& l, py::handle v) { l.per_step_coin = switch_value(v, "per_step_coin"); },
          "A random coin drawn anew in every step for every position, within per_step_bounds "
          "[False].")
      .def_property(
          "per_step_bounds", [](const line& l) { return bounds_tuple(l.per_step_bounds); },
          [](line& l, py::handle v) { l.per_step_bounds = bounds_of(v, "per_step_bounds"); },
          "Angle bounds of the per-step coin, radians: theta lo, theta hi, phi lo, phi hi, psi lo, "
          "psi hi [(0.0,) * 6].")
      .def_property(
          "impurity_rate", [](const line& l) { return l.impurity_rate; },
          [](line& l, py::handle v) { l.impurity_rate = real_number(v, "impurity_rate"); },
          "Probability of a random coin impurity per interior position and step [0.0].")
      .def_property(
          "range_coins",
          [](const line& l) {
            // Built anew at each read. The setter converts its whole argument before it assigns,
            // so a fault leaves the old value in place.
            return tuple_of(l.range_coins, [](const std::pair<int, angle_bounds>& c) {
              return py::make_tuple(c.first, bounds_tuple(c.second));
            });
          },
          [](line& l, py::handle v) { l.range_coins = range_coins_of(v); },
          "Positions with a position-range random coin and its six angle bounds, a tuple of "
          "(position, bounds) [()].")
      .def_property(
          "walls", [](const line& l) { return l.walls; },
          [](line& l, py::handle v) { l.walls = switch_value(v, "walls"); },
          "Reflecting ends: the flip coin at -N and +N [False].")
      .def("__repr__", [](const line& l) { return repr_of(l); })
      .def("__eq__", &same_line, py::is_operator())
      .def("__copy__", [](const line& l) { return line(l); })
      .def(
          "__deepcopy__", [](const line& l, py::handle) { return line(l); }, py::arg("memo"));

  // Source of the keyword defaults below, the two initial points among them.
  const walk walk_defaults;
  // Comes after Line, whose type the defaults need. The attribute setters convert values but do
  // not check them against each other, so fields can be changed one at a time through states that
  // would not pass check().
  py::class_<walk>(m, "Walk", walk_doc)
      .def(py::init([](py::handle N, py::handle steps, py::handle points, py::handle walker1,
                       py::handle walker2, py::handle shared_line, py::handle different_line,
                       py::handle targets, py::handle hitting, py::handle observables,
                       py::handle display, py::handle collision_phase, py::handle initial_state) {
             // The fields are filled in argument order, so when several have the wrong kind the
             // first one is reported. Range faults come last, from the check at the end.
             walk w;
             w.N = whole_number(N, "N");
             w.steps = whole_number(steps, "steps");
             w.points = points_of(points);
             // Tested by hand so that the fault names the argument; a failed cast would raise a
             // general message.
             if (!py::isinstance<line>(walker1)) type_fault("walker1", "a duowalk.Line", walker1);
             if (!py::isinstance<line>(walker2)) type_fault("walker2", "a duowalk.Line", walker2);
             // Copies the line: changing the Line object that was passed in does not change the
             // walk afterwards. w.walker1, on the other hand, refers to the walk's own line.
             w.walker1 = walker1.cast<line>();
             w.walker2 = walker2.cast<line>();
             // None stands for "not given" in both, which is why their real defaults appear only
             // as text. Both set one field, so taking both would let one silently override the
             // other.
             if (!shared_line.is_none() && !different_line.is_none())
               throw py::type_error("give shared_line or different_line, not both");
             if (!shared_line.is_none())
               w.different_line = switch_value(shared_line, "shared_line") ? line_mode::shared
                                                                           : line_mode::separate;
             // Unlike shared_line, this keeps any whole number as record 9.
             if (!different_line.is_none())
               w.different_line =
                   static_cast<line_mode>(whole_number(different_line, "different_line"));
             w.targets = targets_of(targets);
             w.hitting = static_cast<hitting_mode>(whole_number(hitting, "hitting"));
             set_observables(w, observables);
             w.display = switch_value(display, "display");
             w.collision_phase = real_number(collision_phase, "collision_phase");
             // Needs w.N, which was set first: the shape is checked against it.
             w.initial_state = initial_state_of(initial_state, w.N);
             // The one place where the fields are checked together, as points and targets against
             // N. A fault here means that no Walk object comes into being.
             duowalk::check(w);
             return w;
           }),
           py::kw_only(), py::arg("N") = walk_defaults.N, py::arg("steps") = walk_defaults.steps,
           py::arg("points") = points_tuple(walk_defaults.points),
           py::arg("walker1") = walk_defaults.walker1, py::arg("walker2") = walk_defaults.walker2,
           py::arg_v("shared_line", py::none(), "True"),
           py::arg_v("different_line", py::none(), "0"), py::arg("targets") = py::tuple(),
           py::arg("hitting") = static_cast<int>(walk_defaults.hitting),
           py::arg("observables") = py::frozenset(py::set()),
           py::arg("display") = walk_defaults.display,
           py::arg("collision_phase") = walk_defaults.collision_phase,
           py::arg("initial_state") = py::none(),
           "Walk(*, N=2, steps=3, points=((0, 0, 1, 1), (0, 0, 2, 1j)), walker1=Line(),\n"
           "     walker2=Line(), shared_line=True, different_line=0, targets=(), hitting=0,\n"
           "     observables=frozenset(), display=False, collision_phase=0.0,\n"
           "     initial_state=None)\n\n"
           "A walk of two particles; the fields are described in help(duowalk.Walk). A fault\n"
           "in a value raises ValueError naming its record.")
      .def_property(
          "N", [](const walk& w) { return w.N; },
          [](walk& w, py::handle v) { w.N = whole_number(v, "N"); },
          "Half-width: each walker's positions are -N..N [2].")
      .def_property(
          "steps", [](const walk& w) { return w.steps; },
          [](walk& w, py::handle v) { w.steps = whole_number(v, "steps"); },
          "Number of steps; the instants t = 0..steps are recorded [3].")
      .def_property(
          "points", [](const walk& w) { return points_tuple(w.points); },
          [](walk& w, py::handle v) { w.points = points_of(v); },
          "The initial state: (i, j, coin, amplitude) per entry, coin = 2 c1 + c2, normalised when "
          "the walk is set up; a tuple [((0, 0, 1, 1), (0, 0, 2, 1j))].")
      .def_property(
          "shared_line", [](const walk& w) { return w.different_line == line_mode::shared; },
          [](walk& w, py::handle v) {
            // Assigning stores one of the two known modes and so replaces any other code. Reading
            // gives True for the shared mode alone: a walk with code 2 reads False here and 2 in
            // different_line.
            w.different_line =
                switch_value(v, "shared_line") ? line_mode::shared : line_mode::separate;
          },
          "True: walker 2 walks on walker 1's line; False: each walker has its own line [True].")
      .def_property(
          "different_line", [](const walk& w) { return static_cast<int>(w.different_line); },
          [](walk& w, py::handle v) {
            // Nothing is refused but what is no C int; codes beyond the two modes are stored as
            // they are.
            w.different_line = static_cast<line_mode>(whole_number(v, "different_line"));
          },
          "Record 9 itself: LineMode.SHARED (0) one shared line, LineMode.SEPARATE (1) a line "
          "each; a member, its lower-case name or the code [LineMode.SHARED].")
      .def_readwrite("walker1", &walk::walker1, "Walker 1's line, a duowalk.Line [Line()].")
      .def_readwrite("walker2", &walk::walker2,
                     "Walker 2's line, a duowalk.Line, used when shared_line is False [Line()].")
      .def_property(
          "targets",
          [](const walk& w) {
            return tuple_of(w.targets, [](const target& t) { return py::make_tuple(t.i, t.j); });
          },
          [](walk& w, py::handle v) { w.targets = targets_of(v); },
          "Target nodes (i, j) of the hitting measurement, a tuple [()].")
      .def_property(
          "hitting", [](const walk& w) { return static_cast<int>(w.hitting); },
          [](walk& w, py::handle v) {
            // The code is stored unchecked, so reading the attribute gives back the number that
            // was assigned.
            w.hitting = static_cast<hitting_mode>(whole_number(v, "hitting"));
          },
          "Hitting measurement: Hitting.NONE (0), ONE_SHOT (1), FIRST_PASSAGE (2), "
          "FIRST_PASSAGE_WITH_HITTING_TIMES (3); a member, its lower-case name or the code "
          "[Hitting.NONE].")
      .def_property(
          "observables", [](const walk& w) { return observables_set(w); },
          [](walk& w, py::handle v) { set_observables(w, v); },
          "The costly observables computed, a frozenset of names among 'S_x', 'S_y', 'Iv_xy', "
          "'discord', 'E_f' [frozenset()].")
      .def_property(
          "display", [](const walk& w) { return w.display; },
          [](walk& w, py::handle v) { w.display = switch_value(v, "display"); },
          "Record 61, for the command line: show its result files through gnuplot [False].")
      .def_property(
          "collision_phase", [](const walk& w) { return w.collision_phase; },
          [](walk& w, py::handle v) { w.collision_phase = real_number(v, "collision_phase"); },
          "Record 62, radians: the phase exp(i phi) that every amplitude where both walkers "
          "share a site takes after each step [0.0].")
      .def_property(
          "initial_state", [](const walk& w) { return initial_state_array(w); },
          [](walk& w, py::handle v) { w.initial_state = initial_state_of(v, w.N); },
          "The initial state itself, a complex array of shape (2N + 1, 2N + 1, 2, 2) indexed "
          "[i + N, j + N, c1, c2] (a new one each time), normalised when the walk is set up, "
          "which replaces the points; e.g. Results.state(t) of another run. A walk with one has "
          "no parameter text [None].")
      .def(
          "check", [](const walk& w) { duowalk::check(w); },
          "check()\n\nChecks the walk as its parameter file would be checked; a fault raises "
          "ValueError "
          "naming its record.")
      .def(
          "warnings",
          [](const walk& w) {
            // Worked out from the walk as it is now, so the tuple can differ after an attribute
            // has changed.
            return tuple_of(duowalk::warnings(w), [](const std::string& s) { return py::str(s); });
          },
          "warnings() -> tuple of str\n\nWhat the command line would warn about in the walk's "
          "parameter file, each as its message (\"walk: record 10 (...): rate 1.5 is above 1: "
          "...\"): values taken but doing something other than their records seem to ask. run() "
          "gives each as a duowalk.DuowalkWarning. ValueError for a walk that is not valid.")
      .def(
          "to_parameter_text", [](const walk& w) { return parameter_text(w); },
          "to_parameter_text() -> str\n\nThe walk as the text of a parameter file (61 records), "
          "which the command line and "
          "read_parameters read back into the same walk; ValueError for a walk with an "
          "initial_state, which no record holds.")
      .def_static(
          "from_parameter_text",
          [](const std::string& text, const std::string& name) { return walk_of_text(text, name); },
          py::arg("text"), py::arg("name") = "text",
          "from_parameter_text(text, name='text') -> Walk\n\nThe walk that a parameter file's text "
          "describes. A fault raises ValueError with the "
          "command line's message, the text called name.")
      .def("run", &run_walk, py::kw_only(), py::arg("seed") = py::none(), py::arg("threads") = 0,
           py::arg("spectra") = "qr", py::arg("realisations") = 1, py::arg("progress") = py::none(),
           py::arg("snapshots") = py::tuple(), py::arg("states") = false,
           py::arg("keep_each") = false,
           R"(run(*, seed=None, threads=0, spectra="qr", realisations=1, progress=None,
    snapshots=(), states=False, keep_each=False) -> Results

Runs the walk and returns its Results.

seed : None, int in 0..4294967295 or numpy.random.SeedSequence
    The random stream's seed, as the command line's --seed; None draws one
    from the system's entropy (Results.seed and Results.seeds tell which); a
    SeedSequence gives its first 32-bit word. The same seed gives the same
    numbers as the command line, bit for bit. Realisation r takes seed + r
    (mod 2**32): batches meant to be independent take seeds that many
    realisations apart, or one each from SeedSequence(entropy).spawn(k).
threads : int
    Threads of the node loops; 0 takes a thread for each processor the
    process may use (its CPU affinity) that other work leaves free. The
    results do not depend on it.
spectra : "qr" or "exact"
    How the von Neumann entropies take their spectra: the QR iteration with
    its early stop, or LAPACK's Hermitian eigen-solver.
realisations : int
    Realisations of the walk, realisation r with seed + r: the results hold
    the ensemble means (summed in realisation order, so the same for every
    thread count), r.standard_error(name) the standard error of each series'
    mean and r.seeds every seed; write() adds ensemble/ as the command line
    does.
progress : None, a function progress(done, instants), True or False
    A function is called after every instant with the instants done and
    their number; an exception it raises stops the run and comes out of
    run(). True draws a progress bar on sys.stderr (tqdm's when tqdm is
    installed); False or None, nothing.
snapshots : list of int
    Instants (within 0..steps) whose joint distribution is kept:
    Results.snapshot(t), for an ensemble the mean. The other results are
    the same bits as without them.
states : bool
    Keep the state at every snapshot instant and at the last:
    Results.state(t). One realisation only (ValueError with more).
keep_each : bool
    With realisations > 1, keep every realisation's own Results too:
    Results.each, in realisation order.

The interpreter's lock is released while the walk runs, so other Python
threads go on. Ctrl-C stops the run within an instant and raises
KeyboardInterrupt. A walk that is not valid raises ValueError naming its
record; what the command line would warn about in its parameter file is
given as a duowalk.DuowalkWarning first, and the run's notes go to
sys.stderr. A keyword that is none of these raises TypeError.)")
      .def("__repr__", [](const walk& w) { return repr_of(w); })
      .def(
          "__eq__", [](const walk& a, const walk& b) { return same_walk(a, b); }, py::is_operator())
      .def("__copy__", [](const walk& w) { return walk(w); })
      .def(
          "__deepcopy__", [](const walk& w, py::handle) { return walk(w); }, py::arg("memo"));

  // Has no constructor for Python: objects come from run(), from each, or from bytes and pickles.
  // Properties that return views take the Python object itself, which the arrays need as their
  // owner.
  py::class_<results>(m, "Results", results_doc)
      .def_property_readonly("N", &results::N, "Half-width of the lattice.")
      .def_property_readonly("instants", &results::instants, "Number of instants, steps + 1.")
      .def_property_readonly("seed", &results::seed,
                             "The seed of the random stream (of the first realisation).")
      .def_property_readonly("realisations", &results::realisations,
                             "Number of realisations whose means these are.")
      .def_property_readonly(
          "seeds",
          [](const results& r) {
            return tuple_of(r.seeds(), [](unsigned s) { return py::int_(s); });
          },
          "The seed of every realisation, a tuple in realisation order.")
      .def(
          "standard_error",
          [](py::object self, const std::string& name) {
            const results& r = self.cast<const results&>();
            std::span<const double> s;
            // std::out_of_range derives from std::logic_error, so its handler must come first; in
            // the other order an unknown name would raise ValueError and not KeyError.
            try {
              s = r.standard_error(name);
            } catch (const std::out_of_range&) {
              throw py::key_error("no series named '" + name + "'");
            } catch (const std::logic_error& e) {
              // What is left is the library's refusal of results without a spread, as for a single
              // realisation.
              throw py::value_error(e.what());
            }
            return view(s, {static_cast<py::ssize_t>(s.size())}, self);
          },
          py::arg("name"),
          "standard_error(name) -> numpy.ndarray\n\nThe standard error of that series' mean over "
          "the realisations (their sample standard deviation over sqrt R), a read-only array; "
          "ValueError for one realisation.")
      .def_property_readonly("total_probability", &results::total_probability,
                             "Total probability of the final state (1 for a walk that loses none).")
      .def_property_readonly(
          "series_names",
          [](const results& r) {
            return tuple_of(r.series_names(), [](const std::string& s) { return py::str(s); });
          },
          "Names of the series, a tuple in the order of the result files.")
      .def_property_readonly(
          "positions",
          [](const results& r) {
            py::array_t<int> a(2 * r.N() + 1);
            // Index k holds position k - N: for N = 2 the five entries are -2, -1, 0, 1, 2.
            for (int k = 0; k < 2 * r.N() + 1; ++k) a.mutable_at(k) = k - r.N();
            return a;
          },
          "The position axis -N..N of P and P_av, an array (a new one each time).")
      .def_property_readonly(
          "times",
          [](const results& r) {
            py::array_t<int> a(r.instants());
            for (int t = 0; t < r.instants(); ++t) a.mutable_at(t) = t;
            return a;
          },
          "The instants 0..steps of the series, an array (a new one each time).")
      .def_property_readonly(
          "P", [](py::object self) { return distribution_view(self, false); },
          "Joint position distribution of the last instant, (2N + 1) x (2N + 1), walker 1's "
          "position the first axis; a read-only view.")
      .def_property_readonly(
          "P_av", [](py::object self) { return distribution_view(self, true); },
          "Joint position distribution averaged over all instants, as P; a read-only view.")
      .def_property_readonly(
          "P_x", [](py::object self) { return marginal_view(self, true); },
          "Walker 1's position distribution at every instant, (steps + 1) x (2N + 1), "
          "P_x[t, i + N]; a read-only view.")
      .def_property_readonly(
          "P_y", [](py::object self) { return marginal_view(self, false); },
          "Walker 2's position distribution at every instant, as P_x; a read-only view.")
      .def_property_readonly(
          "coincidence",
          [](py::object self) {
            // One value per instant, so the view has the length of a series.
            const std::span<const double> c = self.cast<const results&>().coincidence();
            return view(c, {static_cast<py::ssize_t>(c.size())}, self);
          },
          "Probability that both walkers are on one site, sum_i P(i, i), at every instant; a "
          "read-only view.")
      .def_property_readonly(
          "snapshot_times",
          [](const results& r) {
            return tuple_of(r.snapshot_times(), [](int t) { return py::int_(t); });
          },
          "The instants of the snapshots, a tuple in increasing order.")
      .def("snapshot", &snapshot_view, py::arg("t"),
           "snapshot(t) -> numpy.ndarray\n\nThe joint position distribution of snapshot instant "
           "t, (2N + 1) x (2N + 1), [i + N, j + N] as P; a read-only view. KeyError for an "
           "instant that is no snapshot.")
      .def_property_readonly(
          "state_times",
          [](const results& r) {
            return tuple_of(r.state_times(), [](int t) { return py::int_(t); });
          },
          "The instants whose state was kept (run(states=True)), a tuple in increasing order.")
      .def("state", &state_array, py::arg("t"),
           "state(t) -> numpy.ndarray\n\nThe state at instant t, a complex array of shape "
           "(2N + 1, 2N + 1, 2, 2) indexed [i + N, j + N, c1, c2] (joint coin 2 c1 + c2); a new "
           "array, which Walk(initial_state=...) takes. KeyError for an instant not kept.")
      .def("series", &series_view, py::arg("name"),
           "series(name) -> numpy.ndarray\n\nThe series of that name, a read-only array over the "
           "instants; KeyError for an "
           "unknown name.")
      .def("__getitem__", &series_view, py::arg("name"))
      .def("__getattr__",
           [](py::object self, const std::string& name) {
             // Python calls __getattr__ only when the normal lookup has failed, so a property or
             // method wins over a series of the same name.
             const results& r = self.cast<const results&>();
             // The name is looked for first, because series_view would raise KeyError for an
             // unknown one.
             for (const std::string& s : r.series_names())
               if (s == name) return series_view(self, name);
             // It has to be AttributeError: hasattr(), and library code that probes for optional
             // methods, take it as "not there", while another exception would come through to
             // them.
             throw py::attribute_error("'duowalk.Results' object has no attribute '" + name + "'");
           })
      .def("__dir__",
           [](py::object self) {
             // Starts from Python's own listing and adds the series, which live in no class
             // dictionary and would otherwise be missing from dir() and tab completion.
             py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self);
             for (const std::string& s : self.cast<const results&>().series_names())
               names.append(s);
             return names;
           })
      .def(
          "write",
          [](const results& r, const std::filesystem::path& folder, bool marginals) {
            bool written;
            // Filled in by write_results when a file or folder fails, and read after the lock is
            // back.
            write_fault fault;
            {
              // Lets other Python threads go on during the disk work. Only C++ values are used
              // inside the block.
              py::gil_scoped_release unlocked;
              written = write_results(r, folder.string(), {}, marginals, fault);
            }
            // The errno, reason and path are passed as a tuple, from which Python picks the
            // matching subclass of OSError and sets its errno and filename.
            if (!written && fault.error != 0) {
              // OSError(errno, reason, filename): e.g. PermissionError, its errno and filename.
              PyErr_SetObject(
                  PyExc_OSError,
                  py::make_tuple(fault.error, std::strerror(fault.error), fault.path).ptr());
              throw py::error_already_set();
            }
            // Failure without an errno: all that can be raised is a plain OSError with a message.
            if (!written) {
              const std::string message =
                  "duowalk: the result files could not all be written into " + folder.string() +
                  " (the reason is on standard error)";
              PyErr_SetString(PyExc_OSError, message.c_str());
              throw py::error_already_set();
            }
          },
          py::arg("folder"), py::arg("marginals") = false, write_doc().c_str())
      .def("__repr__", [](const results& r) {
        // With a total probability near 1 the text stays under 100 characters, even with the
        // longest numbers. snprintf would cut a longer one and not run past the array.
        char s[160];
        std::snprintf(s, sizeof s,
                      "<duowalk.Results N=%d, %d instants, seed %u, total probability %.6f>", r.N(),
                      r.instants(), r.seed(), r.total_probability());
        return std::string(s);
      });

  // Returns the walk as the file gives it; a run makes its own copy, so one Walk can be run many
  // times.
  m.def("read_parameters", &read_file, py::arg("path"), py::arg("echo") = false,
        R"(read_parameters(path, echo=False) -> Walk

Reads a parameter file (61 records) into a Walk.

A fault raises ValueError with the command line's message, naming the file
and the record; a file that cannot be opened raises OSError. echo: print
every value read on sys.stdout, and on sys.stderr a note for a record that
keeps the value before it and the warnings, as the command line does.)");

  // Pickles and copies of lines, walks and results; each realisation's
  // results and the walk's parameter text; results as bytes.
  py::reinterpret_borrow<py::class_<line>>(m.attr("Line"))
      .def(py::pickle([](const line& l) { return line_state(l); },
                      [](py::tuple t) { return line_of_state(t); }));
  // Adds to the class made above. The state is the tuple of walk_state, and the rebuilt walk is
  // not checked until it is run or check() is called.
  py::reinterpret_borrow<py::class_<walk>>(m.attr("Walk"))
      .def(py::pickle([](const walk& w) { return walk_state(w); },
                      [](py::tuple t) { return walk_of_state(t); }));
  // Results define no __copy__, so copy.copy and copy.deepcopy go through these bytes as well and
  // give an object with numbers of its own.
  py::reinterpret_borrow<py::class_<results>>(m.attr("Results"))
      .def(py::pickle([](const results& r) { return bytes_of(r); },
                      [](py::bytes b) { return results_of(b); }))
      .def_property_readonly(
          "each",
          [](const results& r) { return tuple_of(r.each(), [](const results& e) { return e; }); },
          "Every realisation's own Results, a tuple in realisation order, when run(keep_each=True) "
          "kept them; else ().")
      .def_property_readonly(
          "parameter_text",
          [](const results& r) -> py::object {
            // Tested before it is dereferenced, since not every result has a text; None then tells
            // Python code so.
            if (!r.parameter_text()) return py::none();
            return py::str(*r.parameter_text());
          },
          "The parameter text of the walk that made these results (Walk.to_parameter_text()), or "
          "None for a walk with an initial_state, which has none, and for each realisation's own.");
  // The same function as the pickle's, offered by itself for code that wants the bytes without
  // pickle around them.
  m.def("_results_bytes", &bytes_of, py::arg("results"),
        "_results_bytes(results) -> bytes\n\nEverything the results hold as bytes, bit for bit, "
        "which _results_of_bytes reads back in the same build.");
  // Takes a handle, so results_of itself reports an argument that is not bytes, with its own
  // TypeError.
  m.def("_results_of_bytes", &results_of, py::arg("data"),
        "_results_of_bytes(data) -> Results\n\nResults from the bytes _results_bytes made; "
        "ValueError for bytes that are not such (or come from another build of duowalk).");
}
