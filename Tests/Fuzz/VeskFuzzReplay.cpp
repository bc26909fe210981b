// Runs a fuzz target over given input files (or every file in given folders), the way libFuzzer runs one
// input, so that the committed corpus and the inputs that once found faults are replayed by every ordinary
// test run, under the sanitizers of that build.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace VeskFuzzReplay {

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void collect(const std::string& path, std::vector<std::string>& files)
{
    if (!isFolder(path)) {
        files.push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(path + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : names)
        if (!isFolder(name))
            files.push_back(name);
}

// The input goes into a block of exactly its size, as libFuzzer gives it, so that a read past its end is
// caught by AddressSanitizer.
bool replay(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof(buf), file)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    const bool readError = ferror(file) != 0;
    fclose(file);
    if (readError) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    if (!bytes.empty())
        memcpy(exact.get(), bytes.data(), bytes.size());
    printf("replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    fflush(stdout);
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    return true;
}

} // namespace VeskFuzzReplay

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        VeskFuzzReplay::collect(argv[i], files);
    if (files.empty()) {
        fprintf(stderr, "usage: %s input-file-or-folder...\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (const std::string& file : files)
        if (!VeskFuzzReplay::replay(file))
            ++failed;
    printf("replayed %zu of %zu inputs\n", files.size() - static_cast<size_t>(failed), files.size());
    return failed ? 1 : 0;
}

// libFuzzer stops an input that allocates more than 2 GiB at once; AddressSanitizer is told to do the same
// here, so that a replayed input that once asked for unbounded memory fails again if the fault returns.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=2048";
}
