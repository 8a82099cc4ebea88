#pragma once

#include "account/account.h"

#include <QMetaType>

#include <optional>

// Who is signed in: not known yet (loading), nobody, or an account. Equal only when the kind and
// every account field are equal, so a new username is a new status.
class AccountStatus {
public:
    enum class Kind { loading, signedOut, signedIn };

    AccountStatus() = default;
    static AccountStatus loading() { return {}; }
    static AccountStatus signedOut() { return AccountStatus(Kind::signedOut, std::nullopt); }
    static AccountStatus signedIn(const Account& account) { return {Kind::signedIn, account}; }

    Kind kind() const { return m_kind; }
    bool isSignedIn() const { return m_kind == Kind::signedIn; }
    // The account while signed in.
    const std::optional<Account>& account() const { return m_account; }

    friend bool operator==(const AccountStatus&, const AccountStatus&) = default;

private:
    AccountStatus(Kind kind, std::optional<Account> account)
        : m_kind(kind), m_account(std::move(account)) {}

    Kind m_kind = Kind::loading;
    std::optional<Account> m_account;
};

Q_DECLARE_METATYPE(AccountStatus)
