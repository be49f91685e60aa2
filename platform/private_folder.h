// A folder that only the user may open: the Telegram session's keys live in it.
#pragma once

#include <filesystem>
#include <string>

/// Creates the folder `path` if it is missing, open to the user only: mode 700 on Linux; on
/// Windows an explicit, protected access list (nothing inherited) that gives the current user
/// full control and nobody else anything, inherited by what is made inside. An existing folder
/// is left as it is. Throws std::runtime_error naming the path and the reason when that fails.
void create_private_folder(const std::string& path);

/// True when only the user may open `path`: on Linux a folder of mode 700 or a file of mode 600;
/// on Windows an access list with one entry, allowing the current user (and, for a folder,
/// protected from what its parent would pass down).
bool is_private(const std::filesystem::path& path);
