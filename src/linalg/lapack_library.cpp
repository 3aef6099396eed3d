#include "linalg/lapack_library.h"

#ifdef DUOWALK_LAPACK_FILE
#include <dlfcn.h>
#include <cstdlib>
#endif

namespace duowalk {

#if defined(DUOWALK_HAVE_LAPACK) && !defined(DUOWALK_LAPACK_FILE)
extern "C" zheevd_type zheevd_;
extern "C" zherk_type zherk_;
extern "C" zhetd2_type zhetd2_;
extern "C" dsterf_type dsterf_;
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
    if (auto* set_threads =
            reinterpret_cast<set_threads_type*>(dlsym(library, "openblas_set_num_threads")))
      set_threads(1);
    f.zheevd = reinterpret_cast<zheevd_type*>(dlsym(library, "zheevd_"));
    f.zherk = reinterpret_cast<zherk_type*>(dlsym(library, "zherk_"));
    f.zhetd2 = reinterpret_cast<zhetd2_type*>(dlsym(library, "zhetd2_"));
    f.dsterf = reinterpret_cast<dsterf_type*>(dlsym(library, "dsterf_"));
    if (f.zheevd == nullptr || f.zherk == nullptr || f.zhetd2 == nullptr || f.dsterf == nullptr) {
      f = lapack_functions{};
      f.fault =
          std::string(DUOWALK_LAPACK_FILE) + " lacks one of zheevd_, zhetd2_, dsterf_, zherk_";
    }
#elif defined(DUOWALK_HAVE_LAPACK)
    f.zheevd = &zheevd_;
    f.zherk = &zherk_;
    f.zhetd2 = &zhetd2_;
    f.dsterf = &dsterf_;
#else
    f.fault = "this build of duowalk has none";
#endif
    return f;
  }();
  return functions;
}

}  // namespace duowalk
