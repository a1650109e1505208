#pragma once

#include <optional>
#include <string>

namespace fpmate {

// Replaces aPath with aText through a temporary file in the same folder,
// flushed to the disk before the rename, so a failure leaves the previous
// file whole. Raises SimError with the system's reason.
void WriteFileAtomically(const std::string& aPath, const std::string& aText);
// The whole file, nothing when it does not exist; raises SimError when it
// exists and cannot be read.
std::optional<std::string> ReadFileIfExists(const std::string& aPath);
// Creates aPath when missing, changing nothing of it; raises SimError when it
// cannot be appended to.
void RequireAppendable(const std::string& aPath);

}  // namespace fpmate
