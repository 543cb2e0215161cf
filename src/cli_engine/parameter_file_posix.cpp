/*
 * Opens a parameter file on POSIX for binary reading, checking what the name stands for first, so
 * that each refusal can say its reason after the file name.
 */
#include "cli_engine/parameter_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quorvex::cli {

std::FILE *openRegularFile(const std::string &fileName, std::string &error)
{
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(fileName, failed);
    if (failed) {
        error = fileName + ": " + failed.message();
        return nullptr;
    }
    if (std::filesystem::is_directory(status)) {
        error = fileName + ": file to open is a directory";
        return nullptr;
    }
    // A FIFO is refused here, before fopen could block on it waiting for a writer.
    if (!std::filesystem::is_regular_file(status)) {
        error = fileName + ": not a regular file";
        return nullptr;
    }
    std::FILE *file = std::fopen(fileName.c_str(), "rb");
    if (!file)
        error = fileName + ": " + std::strerror(errno);
    return file;
}

} // namespace quorvex::cli
