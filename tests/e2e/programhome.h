#pragma once

#include <QProcessEnvironment>
#include <QTemporaryDir>

// The folders of a user of the program under test, apart from the tester's own: home, settings,
// data, cache and runtime folder, with the first launch (and its greeting) already behind it.
class ProgramHome {
public:
    ProgramHome();

    bool isValid() const { return m_valid; }

    // The tester's environment with these folders, no session bus, no platform chosen, and a
    // backend nobody answers (the tests here need no account).
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_root;
    bool m_valid = false;
};
