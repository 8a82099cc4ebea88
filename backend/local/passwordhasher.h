#pragma once

#include "backend/local/dbconnection.h"

#include <mutex>
#include <string>

// bcrypt through pgcrypto's crypt() and gen_salt('bf'), wherever the extension is installed
// (schema "extensions" on Supabase). Passwords only ever travel as bound parameters.
class PasswordHasher {
public:
    // SQL that hashes the password bound at `placeholder`.
    std::string hashExpression(DbConnection& db, const std::string& placeholder);
    // SQL that is true when the password at `placeholder` matches the hash in `column`.
    std::string matchExpression(DbConnection& db, const std::string& placeholder,
                                const std::string& column);

private:
    std::string schema(DbConnection& db);

    std::mutex m_mutex;
    std::string m_schema;
};
