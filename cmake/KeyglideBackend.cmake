# The backend the application talks to. Both are build settings, never runtime preferences.
# The defaults point at the local backend started by scripts/backend.
set(KEYGLIDE_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Base URL of the Supabase project")
set(KEYGLIDE_PUBLISHABLE_KEY "" CACHE STRING
    "Publishable (anon) API key of the Supabase project; empty means the local backend's development key")

# The throwaway local backend of the tests: CTest fixture "backend" (tests/backend/). Tests that
# need it declare FIXTURES backend and ENVIRONMENT ${KEYGLIDE_TEST_BACKEND_ENV}. The ports can be
# moved when two build trees run their backend tests at the same time.
set(KEYGLIDE_TEST_PG_PORT 54398 CACHE STRING "PostgreSQL port of the test backend")
set(KEYGLIDE_TEST_BACKEND_PORT 54399 CACHE STRING "Port of the test server that confirms sign-ups at once")
set(KEYGLIDE_TEST_BACKEND_CONFIRM_PORT 54397 CACHE STRING
    "Port of the test server that requires e-mail confirmation")
set(KEYGLIDE_TEST_BACKEND_DIR ${PROJECT_BINARY_DIR}/test-backend)
file(STRINGS ${PROJECT_SOURCE_DIR}/backend/local/dev.env _keyglide_key_line REGEX "^KEYGLIDE_PUBLISHABLE_KEY=")
string(REPLACE "KEYGLIDE_PUBLISHABLE_KEY=" "" _keyglide_dev_key "${_keyglide_key_line}")
set(KEYGLIDE_TEST_BACKEND_ENV
    "KEYGLIDE_TEST_BACKEND_URL=http://127.0.0.1:${KEYGLIDE_TEST_BACKEND_PORT}"
    "KEYGLIDE_TEST_BACKEND_CONFIRM_URL=http://127.0.0.1:${KEYGLIDE_TEST_BACKEND_CONFIRM_PORT}"
    "KEYGLIDE_TEST_PUBLISHABLE_KEY=${_keyglide_dev_key}"
    "KEYGLIDE_TEST_DATABASE_URL=postgresql://postgres@127.0.0.1:${KEYGLIDE_TEST_PG_PORT}/keyglide?passfile=${KEYGLIDE_TEST_BACKEND_DIR}/pgpass")
