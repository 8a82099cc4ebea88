# The backend the application talks to. Both are build settings, never runtime preferences.
# The defaults point at the local backend started by scripts/backend.
set(KEYGLIDE_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Base URL of the Supabase project")
set(KEYGLIDE_PUBLISHABLE_KEY "" CACHE STRING
    "Publishable (anon) API key of the Supabase project; empty means the local backend's development key")
