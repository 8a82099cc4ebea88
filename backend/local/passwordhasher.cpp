#include "backend/local/passwordhasher.h"

#include "backend/local/dberror.h"
#include "backend/local/sqlidentifier.h"

std::string PasswordHasher::schema(DbConnection& db) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_schema.empty()) {
            return m_schema;
        }
    }
    const QueryResult result =
        db.exec("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                "e.extnamespace WHERE e.extname = 'pgcrypto'");
    if (result.rows() != 1) {
        throw DbError("58P01", "the pgcrypto extension is not installed");
    }
    const std::lock_guard lock(m_mutex);
    m_schema = quoteIdentifier(result.text(0, 0));
    return m_schema;
}

std::string PasswordHasher::hashExpression(DbConnection& db, const std::string& placeholder) {
    const std::string s = schema(db);
    return s + ".crypt(" + placeholder + "::text, " + s + ".gen_salt('bf'))";
}

std::string PasswordHasher::matchExpression(DbConnection& db, const std::string& placeholder,
                                            const std::string& column) {
    const std::string s = schema(db);
    return "(coalesce(" + column + ", '') <> '' AND " + column + " = " + s + ".crypt(" +
           placeholder + "::text, " + column + "))";
}
