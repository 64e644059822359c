// The CSV import as a program of its own: IMPORT-PROGRAM FILE TABLE CSVFILE. The test build
// compiles it without sanitizers, whose shadow memory no address-space limit leaves room for,
// so that a test can run it under `ulimit -v`.
#include "tools/tamsel-mdb/CsvImport.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    try {
        const std::size_t rows = tamsel::tools::importCsv({argv[1], argv[2], argv[3]});
        std::printf("%zu\n", rows);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
