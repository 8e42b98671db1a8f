/*
 * Loads the daemon key from a file and assigns it after the checks pass, so a failed load leaves
 * the caller's key unchanged.
 */
#include "DaemonKey.h"

#include <fstream>

bool DaemonKey::load(const std::string &path, std::string &key, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "daemon key file " + path + " cannot be read";
        return false;
    }
    std::string line;
    std::getline(in, line);
    // getline has already removed the newline; a file with CRLF ends would still carry a carriage
    // return and count 12 characters.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    bool printable = line.size() == kLength;
    // Accepts codes 33 to 126, so a space or tab inside the key is refused too.
    for (char c : line)
        printable = printable && c > 32 && c < 127;
    if (!printable) {
        error = "daemon key file " + path + " does not hold 11 printable characters";
        return false;
    }
    key = line;
    return true;
}
