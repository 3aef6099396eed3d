/*
 * The behaviour of a program that runs alone, which is also the default for a joined group, and
 * the one slot that holds such a group. processes() looks in the slot at every call, so a
 * process_session must exist before the first caller asks.
 */
#include "app/processes.h"

#include <cstdio>
#include <memory>

#ifdef DUOWALK_HAVE_MPI
#include "app/mpi_processes.h"
#endif

namespace duowalk {

int process_group::stop(int status, const std::string& message) {
  if (!message.empty()) {
    std::fflush(stdout);
    std::fputs(message.c_str(), stderr);
  }
  return status;
}

std::optional<int> process_group::go_on(const walk&, run_options&) { return std::nullopt; }

std::optional<results> process_group::run(const walk& w, const run_options& options) {
  return duowalk::run(w, options);
}

// The bare throw passes on the exception being handled with its type intact; outside a handler it
// would call std::terminate.
int process_group::failed(const std::exception&) { throw; }

namespace {

std::unique_ptr<process_group>& current_group() {
  static std::unique_ptr<process_group> group;
  return group;
}

}  // namespace

process_group& processes() {
  static process_group alone;
  const std::unique_ptr<process_group>& group = current_group();
  return group ? *group : alone;
}

process_session::process_session(int& argc, char**& argv) {
#ifdef DUOWALK_HAVE_MPI
  current_group() = join_mpi_job(argc, argv);
#else
  (void)argc;
  (void)argv;
#endif
}

process_session::~process_session() {
#ifdef DUOWALK_HAVE_MPI
  if (current_group()) {
    // The group is destroyed first, while the MPI job it belongs to still exists.
    current_group().reset();
    leave_mpi_job();
  }
#endif
}

}  // namespace duowalk
