// The folder the signal files are written into, SIGNAL_FILES_DIR: the terminal's MQL4\Files,
// say, while the session, the account file and the settings stay in the reader's own folder,
// where the terminal's experts and scripts cannot read them.
#pragma once

#include <string>

#include "app/credentials.h"

/// The folder of the signal files from SIGNAL_FILES_DIR (UTF-8; a relative one is taken from
/// the working folder); empty, the working folder, when it is unset or empty. Throws
/// std::runtime_error naming SIGNAL_FILES_DIR and the folder when it does not exist or is no
/// folder.
std::string read_signal_files_folder(const EnvironmentLookup& lookup);
