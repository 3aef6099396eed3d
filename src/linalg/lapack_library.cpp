#include "linalg/lapack_library.h"

#ifdef DUOWALK_LAPACK_FILE
#include <dlfcn.h>
#include <cstdlib>
#endif

namespace duowalk {

#if defined(DUOWALK_HAVE_LAPACK) && !defined(DUOWALK_LAPACK_FILE)
extern "C" zheevd_type zheevd_;
extern "C" zheev_type zheev_;
extern "C" zherk_type zherk_;
#endif

const lapack_functions& lapack() {
  static const lapack_functions functions = [] {
    lapack_functions f;
#if defined(DUOWALK_LAPACK_FILE)
    // OpenBLAS starts a pool of its own threads when it is loaded, unless it
    // is told to use one: the program's threads already keep every core
    // busy, each with a matrix of its own.
    setenv("OPENBLAS_NUM_THREADS", "1", 0);
    void* library = dlopen(DUOWALK_LAPACK_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();  // names the file
      f.fault = why != nullptr ? why : std::string("cannot load ") + DUOWALK_LAPACK_FILE;
      return f;
    }
    using set_threads_type = void(int);
    if (auto* set_threads = reinterpret_cast<set_threads_type*>(dlsym(library, "openblas_set_num_threads")))
      set_threads(1);
    f.zheevd = reinterpret_cast<zheevd_type*>(dlsym(library, "zheevd_"));
    f.zheev = reinterpret_cast<zheev_type*>(dlsym(library, "zheev_"));
    f.zherk = reinterpret_cast<zherk_type*>(dlsym(library, "zherk_"));
    if (f.zheevd == nullptr || f.zheev == nullptr || f.zherk == nullptr) {
      f = lapack_functions{};
      f.fault = std::string(DUOWALK_LAPACK_FILE) + " lacks zheevd_, zheev_ or zherk_";
    }
#elif defined(DUOWALK_HAVE_LAPACK)
    f.zheevd = &zheevd_;
    f.zheev = &zheev_;
    f.zherk = &zherk_;
#else
    f.fault = "this build of duowalk has none";
#endif
    return f;
  }();
  return functions;
}

}  // namespace duowalk
