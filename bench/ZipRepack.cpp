// Re-packs an archive whole: every entry's data is produced and DEFLATE-compressed
// again at level 9, written to a file as it is made. Usage: zip_repack IN.zip OUT.zip

#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <iostream>

int main(int argc, char* argv[])
{
    using namespace compactra::zip;
    if (argc != 3) {
        std::cerr << "usage: zip_repack IN.zip OUT.zip\n";
        return 2;
    }
    const ZipArchive input = ZipReader::open(argv[1]);
    std::vector<ZipEntry> entries;
    entries.reserve(input.size());
    for (const ZipEntry& entry : input.entries())
        entries.push_back(entry.toBeRecompressed());
    writeArchiveFile(entries, argv[2]);
    return 0;
}
