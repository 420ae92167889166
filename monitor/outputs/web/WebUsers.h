// The users of the web server: an htpasswd file of bcrypt entries (made
// with "htpasswd -B", Debian's apache2-utils), checked with libcrypt.
#pragma once

#include <map>
#include <string>

namespace hidvarnok {

class CWebUsers
{
public:
    // Reads the users from file (key WebUsersFile). Refused: a file that
    // cannot be read, is not a regular file, or that others, or a group
    // other than this program's own, may read; a line that is not
    // "user:hash", a hash that is not bcrypt ($2y$, $2a$, $2b$), a user named
    // twice, a file without users. The reason names the line and the user,
    // never a hash.
    bool Load(const std::string& file, std::string& error);
    bool Empty() const { return m_hashes.empty(); }

    // Whether password is the user's. An unknown user costs as long as a
    // known one, so the time of an answer does not tell who exists. Makes
    // no copy of the password that outlives the call. Safe to call from
    // several threads.
    bool Check(const std::string& user, const char* password) const;

private:
    std::map<std::string, std::string> m_hashes;
};

}  // namespace hidvarnok
