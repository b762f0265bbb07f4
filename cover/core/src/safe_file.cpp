/*
 * Turns the file helper's success flag into an optional, so a failed read yields nothing instead
 * of a partly filled buffer; writes pass straight through.
 */
#include "safe_file.h"

#include "win32/safe_save.h"
#include "win32/whole_file.h"

std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path, std::string& error, std::size_t maxBytes)
{
    std::vector<BYTE> data;
    if (!::ReadWholeFile(path, maxBytes, data, error))
        return std::nullopt;
    return data;
}

bool WriteFileReplacing(const std::string& path, const std::vector<BYTE>& data, std::string& error)
{
    return SaveFileReplacing(path, data.data(), data.size(), error);
}
