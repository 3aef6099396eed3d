// --spectra as a user meets it: the two kinds of spectra on one walk, and the
// refusal of anything else.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "linalg/hermitian_eigen.h"
#include "support/param_file.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// Runs the built program through the shell in fresh temporary folders and judges it by its exit
// status, its error text and the files it leaves in Output/. One test gives the same walk and seed
// to both kinds of spectra: series that come from a spectrum must agree within a tolerance yet not
// exactly, and the other files compared must match byte for byte. The other test feeds in bad
// values and checks that the refusal names the option.
struct run_result {
  int status;
  std::string err;
};

// The error text is read into the result before the two capture files are removed, so a later run
// in the same folder starts without them. A status of -1 means the shell did not exit normally.
run_result run_in(const std::string& dir, const std::string& args) {
  const std::string cmd =
      "cd '" + dir + "' && '" DUOWALK_BINARY "' " + args + " >stdout.txt 2>stderr.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  const run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir + "/stderr.txt")};
  std::remove((dir + "/stdout.txt").c_str());
  std::remove((dir + "/stderr.txt").c_str());
  return r;
}

// The second column of a series file, one value per instant.
std::vector<double> series(const std::string& path) {
  // Reading stops at the first pair that does not parse, so a damaged file gives a short vector,
  // which the caller's size check catches.
  std::vector<double> v;
  std::istringstream in(read_file(path));
  double t = 0, x = 0;
  while (in >> t >> x) v.push_back(x);
  return v;
}

walk_params entangled_walk() {
  walk_params p;
  p.N = 5;
  p.steps = 8;
  p.different_line = 1;
  p.coin2 = 1;                                                           // flip coin for walker 2
  p.points = {{0, 0, 0, 0.6, 0}, {0, 0, 3, 0, 0.8}, {1, 0, 1, 0.5, 0}};  // normalised by the reader
  p.discord = 1;
  return p;
}

TEST(Spectra, ExactAndQrRunsDifferOnlyInTheSpectralSeriesAndOnlyALittle) {
  if (!exact_spectra_available()) GTEST_SKIP() << "built without LAPACK";
  const std::string qr = make_temp_dir(), exact = make_temp_dir();
  write_file(qr + "/parse_file.txt", to_text(entangled_walk()));
  write_file(exact + "/parse_file.txt", to_text(entangled_walk()));
  // The two calls also cover both spellings, the value as its own argument and joined by '='.
  const run_result rq = run_in(qr, "--seed 9 --spectra qr");
  const run_result re = run_in(exact, "--seed 9 --spectra=exact");
  ASSERT_EQ(rq.status, 0) << rq.err;
  ASSERT_EQ(re.status, 0) << re.err;
  // The QR iteration's early stop leaves its entropies up to a few 1e-3 off.
  double largest = 0.0;
  for (const char* f :
       {"Von_Newman_entropy of coin state", "S_x", "S_y", "Iv_xy", "E_f",
        "entropy of truncated measurements for particle 2 given particle 1", "Quantum Discord"}) {
    const std::vector<double> a = series(qr + "/Output/" + f), b = series(exact + "/Output/" + f);
    // Instant 0 and 8 steps make 9 values; the loop below indexes b by a's size, so both sizes
    // must hold first.
    ASSERT_EQ(a.size(), 9u) << f;
    ASSERT_EQ(b.size(), 9u) << f;
    for (std::size_t t = 0; t < a.size(); ++t) {
      EXPECT_NEAR(a[t], b[t], 5e-3) << f << " t " << t;
      largest = std::max(largest, std::abs(a[t] - b[t]));
    }
  }
  // Without this, an option that changed nothing would pass the tolerance above with a largest
  // difference of 0.
  EXPECT_GT(largest, 0.0) << "the two kinds of spectra should not agree to every printed digit";
  // The walk must end clearly entangled, or the series compared could all be near zero.
  EXPECT_GT(series(exact + "/Output/S_x").back(), 0.3);
  // Everything that takes no spectrum is the same to the byte.
  for (const char* f : {"Probability_Distribution", "Shannon_entropy of coin state", "mean_x",
                        "H_xy", "I_xy", "First time to hit"})
    EXPECT_EQ(read_file(qr + "/Output/" + f), read_file(exact + "/Output/" + f)) << f;
}

TEST(Spectra, OtherValuesAreRefused) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(walk_params{}));
  // In turn: an unknown word, no value, an empty value and the wrong case.
  for (const char* bad : {"--spectra fast", "--spectra", "--spectra=", "--spectra QR"}) {
    const run_result r = run_in(dir, bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--spectra"), std::string::npos) << bad << ": " << r.err;
  }
  const run_result exact = run_in(dir, "--seed 1 --spectra exact");
  if (exact_spectra_available()) {
    EXPECT_EQ(exact.status, 0) << exact.err;
  } else {
    EXPECT_EQ(exact.status, 2);
    EXPECT_NE(exact.err.find("LAPACK"), std::string::npos) << exact.err;
  }
  const std::string help_dir = make_temp_dir();
  // Not through run_in, which deletes the captured output; the folder has no parse_file.txt, so
  // help must work without one.
  const int raw =
      std::system(("cd '" + help_dir + "' && '" DUOWALK_BINARY "' --help > help.txt").c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  EXPECT_NE(read_file(help_dir + "/help.txt").find("--spectra M"), std::string::npos);
}

}  // namespace
}  // namespace duowalk
