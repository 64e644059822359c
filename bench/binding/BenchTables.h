#pragma once
// The tables the binding benchmarks load: "Bench", 10 fields (two each of text, long, double,
// date and boolean), in an SQLite file written with SQLite directly and, when the Jet engine
// can write files, in a Jet 4 file written through the data provider.

#include <string>

namespace tamsel::bench {

inline constexpr const char* kBenchTable = "Bench";

enum class BenchFileKind { Sqlite, Jet };

// The file of that kind and size in folder, made when it is not there yet. Throws
// PlatformError (or std::runtime_error) when it cannot be made, e.g. a Jet file while the
// engine cannot write files.
std::string BenchFile(const std::string& folder, BenchFileKind kind, int rows);

// The folder the benchmarks keep their files in: $TAMSEL_BENCH_DIR, or /tmp/tamsel-bench.
std::string BenchFolder();

// Peak resident memory of this process so far, in MiB.
double PeakRssMiB();
// Current resident memory, in MiB.
double CurrentRssMiB();

} // namespace tamsel::bench
