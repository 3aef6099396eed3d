#include "io/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/leftovers.h"
#include "io/line_files.h"
#include "io/staged_files.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/observables.h"

namespace duowalk {

namespace {

// One line printed with fmt added to text, however long.
template <class... Values>
void append_line(std::string& text, const char* fmt, Values... values) {
  char line[96];
  const int len = std::snprintf(line, sizeof line, fmt, values...);
  if (len > 0 && len < static_cast<int>(sizeof line)) {
    text.append(line, static_cast<std::size_t>(len));
    return;
  }
  std::string wide(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), fmt, values...);
  wide.pop_back();
  text += wide;
}

// The text of a series file, "%lf %lf \n" per instant.
std::string series_text(const std::vector<double>& t, const std::vector<double>& v, int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 20);
  for (int e = 0; e < lines; ++e) append_line(text, "%lf %lf \n", t[e], v[e]);
  return text;
}

// One series file being written: its title, its values and its index among
// the staged files; or another small file and its text.
struct series_file {
  const char* title;
  const std::vector<double>* values;  // or, when null, the file's text as it is:
  const std::string* text = nullptr;
  int k = -1;
};

// The files staged into one folder: its files of lines and its series.
struct folder_files {
  staged_files* out;
  std::vector<line_file> lines;
  std::vector<series_file> series;
};

// Creates the temporary of every file of ff: the node files first, each fault
// reported as the files were opened before (with the console line of old),
// then the series, then the files of each walker's distribution at every
// instant. False, with the faults reported, when one could not be made.
bool create_files(folder_files& ff) {
  bool created = true;
  const auto cannot_create = [&](const std::string& name) {
    std::fprintf(stderr, "duowalk: error: cannot create %s/%s: %s\n", ff.out->folder().c_str(),
                 name.c_str(), std::strerror(errno));
    created = false;
  };
  for (line_file& lf : ff.lines) {
    lf.out = ff.out;
    if (lf.kind != line_kind::node) continue;
    lf.k = ff.out->create(lf.title);
    if (lf.k < 0) {
      const int e = errno;
      std::printf("\n não abriu ficheiro nenhum \n");
      errno = e;
      cannot_create(lf.title);
    }
  }
  for (series_file& sf : ff.series) {
    sf.k = ff.out->create(sf.title);
    if (sf.k < 0) cannot_create(sf.title);
  }
  for (line_file& lf : ff.lines) {
    if (lf.kind == line_kind::node || lf.k >= 0) continue;  // or written while the walk went on
    lf.k = ff.out->create(lf.title);
    if (lf.k < 0) cannot_create(lf.title);
  }
  return created;
}

// Creates the temporary of every file of every folder first; then writes the
// files of lines of all of them together, then the series files, and
// flushes them all. written: every file is ready in its out to be put in
// place. A fault or a stop removes the temporaries of every folder.
write_outcome stage_files(std::vector<folder_files>& folders, const lattice& lat,
                          const std::vector<double>& time, int instants, const stop_request& stop) {
  const auto discard_all = [&] {
    for (folder_files& ff : folders) ff.out->discard();
  };
  bool created = true;
  for (folder_files& ff : folders)
    if (!create_files(ff)) {
      std::fprintf(stderr, "duowalk: note: no file in %s was replaced\n", ff.out->folder().c_str());
      created = false;
    }
  if (!created) {
    discard_all();
    return write_outcome::failed;
  }
  std::vector<line_file> lines;
  for (const folder_files& ff : folders)
    lines.insert(lines.end(), ff.lines.begin(), ff.lines.end());
  if (!lines.empty() && !write_line_files(lat, lines, stop, started_team()))
    return write_outcome::stopped;
  for (folder_files& ff : folders)
    for (const series_file& sf : ff.series) {
      if (ff.out->any_failed()) break;
      if (stop && stop()) {
        discard_all();
        return write_outcome::stopped;
      }
      const std::string text =
          sf.values != nullptr ? series_text(time, *sf.values, instants) : *sf.text;
      if (ff.out->write(sf.k, text.data(), text.size())) ff.out->flush_behind(sf.k);
    }
  for (folder_files& ff : folders) {
    const write_outcome prepared = ff.out->prepare(stop);
    if (prepared != write_outcome::written) {
      discard_all();
      return prepared;
    }
  }
  return write_outcome::written;
}

// The same into one folder, then every file is put in place.
write_outcome write_files(const std::string& folder, const lattice& lat,
                          std::vector<line_file> lines, std::vector<series_file> series,
                          const std::vector<double>& time, int instants) {
  staged_files out(folder);
  std::vector<folder_files> one{{&out, std::move(lines), std::move(series)}};
  const write_outcome staged = stage_files(one, lat, time, instants, {});
  return staged == write_outcome::written ? out.put_in_place() : staged;
}

// The instants 0, 1, ... of a run's series files.
std::vector<double> instants_of(int instants) {
  std::vector<double> time(static_cast<std::size_t>(instants));
  for (int t = 0; t < instants; ++t) time[static_cast<std::size_t>(t)] = t;
  return time;
}

// The files of a run into out, and its snapshots, when it has any, into
// snapshots (another folder's staged files), written together; with behind,
// what it wrote while the walk went on is there already.
write_outcome stage_result_files(staged_files& out, const result_set& r, staged_files* snapshots,
                                 const walk_files* behind, const stop_request& stop) {
  std::vector<folder_files> folders(1);
  folder_files& main = folders[0];
  main.out = &out;
  for (const node_result& n : node_results)
    main.lines.emplace_back(n.file, n.values(r), r.lat.Nodes);
  for (const observable& o : observables)
    if (o.file != nullptr) main.series.push_back({o.file, &(r.series->*o.values)});
  const std::vector<line_file> none;
  const std::vector<line_file>& begun = behind != nullptr ? behind->marginal_files() : none;
  if (r.marginals)
    for (const marginal_result& m : marginal_results) {
      const std::vector<double>& values = r.series->*m.values;
      if (!m.per_position) {
        main.series.push_back({m.file, &values});
        continue;
      }
      const auto file = std::find_if(begun.begin(), begun.end(), [&](const line_file& f) {
        return std::string_view(f.title) == m.file;
      });
      if (file != begun.end()) {  // its lines from `from` on
        main.lines.push_back(*file);
        main.lines.back().values = values;
      } else {
        main.lines.emplace_back(m.file, values, r.instants * r.lat.Nodes1D, line_kind::instant);
      }
    }
  std::deque<std::string> names;  // of the snapshot files
  if (snapshots != nullptr && !r.snapshot_times.empty()) {
    folder_files& kept = folders.emplace_back();
    kept.out = snapshots;
    const std::vector<int> no_instants;
    const std::vector<int>& written = behind != nullptr ? behind->snapshots_written() : no_instants;
    const std::size_t nodes = static_cast<std::size_t>(r.lat.Nodes);
    for (std::size_t k = 0; k < r.snapshot_times.size(); ++k) {
      if (std::find(written.begin(), written.end(), r.snapshot_times[k]) != written.end()) continue;
      names.push_back(snapshot_file(r.snapshot_times[k]));
      kept.lines.emplace_back(names.back().c_str(), r.snapshots.subspan(k * nodes, nodes),
                              r.lat.Nodes);
    }
  }
  return stage_files(folders, r.lat, instants_of(r.instants), r.instants, stop);
}

// The text of the seeds file, one "%u" line each.
std::string seeds_text(const std::vector<unsigned>& seeds) {
  std::string text;
  for (const unsigned seed : seeds) text += std::to_string(seed) + "\n";
  return text;
}

// An ensemble's own files, staged in out.
write_outcome stage_ensemble_files(staged_files& out, const series_set& error, int instants,
                                   const std::vector<unsigned>& seeds, bool marginals,
                                   const stop_request& stop) {
  std::vector<folder_files> folders{{&out, {}, {}}};
  std::vector<series_file>& files = folders[0].series;
  for (const observable& o : observables)
    if (o.file != nullptr) files.push_back({o.file, &(error.*o.values)});
  if (marginals)
    for (const marginal_result& m : marginal_results)
      if (!m.per_position) files.push_back({m.file, &(error.*m.values)});
  const std::string text = seeds_text(seeds);
  files.push_back({"seeds", nullptr, &text});
  return stage_files(folders, lattice{}, instants_of(instants), instants, stop);
}

// Whether a file can be made in folder (open as dir): an empty one of this
// process's own name, .duowalk-write-check-<host>-<pid>, is made and removed.
// Whatever is there (a link, a FIFO) is neither followed nor opened; a
// regular file of that name is the leftover of an earlier process of the
// same number, removed, and the check is made again without it.
std::string write_check(const std::string& folder, int dir) {
  const std::string probe = ".duowalk-write-check-" + process_tag();
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::openat(dir, probe.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 && errno == EEXIST && fstatat(dir, probe.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      unlinkat(dir, probe.c_str(), 0);
    else if (fd < 0)
      break;
  }
  const int e = errno;
  if (fd >= 0) {
    ::close(fd);
    unlinkat(dir, probe.c_str(), 0);
  }
  return fd >= 0 ? "" : "cannot write into " + folder + "/: " + std::strerror(e);
}

}  // namespace

bool plot3D(const std::string& folder, const lattice& lat, const char* title,
            std::span<const double> values, int lines) {
  return write_files(folder, lat, {{title, values, lines}}, {}, {}, 0) == write_outcome::written;
}

bool plot2D(const std::string& folder, const char* title, const std::vector<double>& t,
            const std::vector<double>& v, int lines) {
  return write_files(folder, lattice{}, {}, {{title, &v}}, t, lines) == write_outcome::written;
}

write_outcome write_result_files(const std::string& folder, const result_set& r,
                                 const stop_request& stop) {
  staged_files out(folder);
  const write_outcome staged = stage_result_files(out, r, nullptr, nullptr, stop);
  return staged == write_outcome::written ? out.put_in_place() : staged;
}

write_outcome result_folders::add(const folder_name& folder, const result_set& r,
                                  const stop_request& stop, const folder_name& snapshots) {
  staged_files* out = folders_.emplace_back(&own_.emplace_back(folder));
  staged_files* kept = nullptr;
  if (!snapshots.top.empty() && !r.snapshot_times.empty())
    kept = folders_.emplace_back(&own_.emplace_back(snapshots));
  return stage_result_files(*out, r, kept, nullptr, stop);
}

write_outcome result_folders::add(const folder_name& folder, const result_set& r,
                                  const stop_request& stop, walk_files& behind) {
  behind.finish();
  staged_files* out = behind.folder_files();
  if (out == nullptr) out = &own_.emplace_back(folder);
  folders_.push_back(out);
  staged_files* kept = nullptr;
  if (!r.snapshot_times.empty()) {
    kept = behind.snapshot_folder();
    if (kept == nullptr) kept = &own_.emplace_back(folder.sub("snapshots"));
    folders_.push_back(kept);
  }
  return stage_result_files(*out, r, kept, &behind, stop);
}

write_outcome result_folders::add_ensemble(const folder_name& folder, const series_set& error,
                                           int instants, const std::vector<unsigned>& seeds,
                                           bool marginals, const stop_request& stop) {
  return stage_ensemble_files(*folders_.emplace_back(&own_.emplace_back(folder)), error, instants,
                              seeds, marginals, stop);
}

write_outcome result_folders::put_in_place(const stop_request& stop) {
  // Every folder's list first, then the renames: a run killed among them is
  // finished, folder by folder, by the next staging of each. A rename that
  // fails puts back what every folder's renames replaced.
  const auto discard_all = [&] {
    for (staged_files* f : folders_) f->discard();
  };
  for (staged_files* f : folders_) {
    const write_outcome listed = f->list_names(stop);
    if (listed != write_outcome::written) {
      discard_all();
      return listed;
    }
  }
  std::size_t renamed = 0;
  while (renamed < folders_.size() && folders_[renamed]->rename_files()) ++renamed;
  const bool all = renamed == folders_.size();
  write_outcome outcome = all ? write_outcome::written : write_outcome::failed;
  if (all) {
    std::vector<std::string> removed;
    for (const run_layout& layout : layouts_)
      for (std::string& path : remove_leftovers(layout)) removed.push_back(std::move(path));
    report_leftovers(removed);
  }
  layouts_.clear();
  for (std::size_t k = folders_.size(); k-- > 0;)
    if (folders_[k]->settle(all) != write_outcome::written) outcome = write_outcome::failed;
  folders_.clear();
  own_.clear();
  return outcome;
}

namespace {

// The names of the folders below `folder` (not links) that the program
// writes results into.
std::vector<std::string> result_subfolders(const folder_name& folder) {
  std::vector<std::string> names;
  const int dir = open_folder(folder, /*make=*/false);
  if (dir < 0) return names;
  for (const std::string& name : folder_entries(dir)) {
    struct stat st {};
    if (result_folder_name(name) && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
      names.push_back(name);
  }
  ::close(dir);
  return names;
}

void mend(const folder_name& folder, int depth) {
  { const staged_files look(folder); }  // its start finishes and removes what was left
  if (depth > 0)
    for (const std::string& name : result_subfolders(folder)) mend(folder.sub(name), depth - 1);
}

}  // namespace

void mend_result_folders(const std::string& output) {
  struct stat st {};
  if (stat(output.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  mend(folder_name(output), 2);  // realisation-<r>/snapshots at most
}

file_fault result_folders::first_fault() const {
  for (const staged_files* f : folders_)
    if (f->first_fault().error != 0) return f->first_fault();
  return {};
}

std::string prepare_output_dir(const folder_name& folder, file_fault* fault) {
  const std::string path = folder.path();
  const auto failed = [&](int e, const std::string& message) {
    if (fault != nullptr) *fault = {path, e};
    return message;
  };
  if (folder.below.empty()) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      if (mkdir(path.c_str(), 0777) != 0) {
        const int e = errno;
        return failed(e, "cannot create the folder " + path + "/: " + std::strerror(e));
      }
    } else if (!S_ISDIR(st.st_mode)) {
      return failed(ENOTDIR, path + " exists and is not a folder");
    }
  }
  std::string message;
  errno = 0;
  const int dir = open_folder(folder, /*make=*/true, &message);
  if (dir < 0) {
    const int e = errno != 0 ? errno : ENOTDIR;
    return failed(e, folder.below.empty() ? "cannot write into " + path + "/: " + std::strerror(e)
                                          : message);
  }
  errno = 0;
  message = write_check(path, dir);
  const int e = errno != 0 ? errno : EIO;
  ::close(dir);
  return message.empty() ? message : failed(e, message);
}

}  // namespace duowalk
