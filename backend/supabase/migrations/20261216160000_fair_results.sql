-- A result must be one that the typing test can produce, arriving no faster than tests can be
-- played, and no request may hold the database for long.

-- What every real result satisfies -----------------------------------------------------------------
--
-- The client stores wpm = net characters / 5 / minutes and raw = typed characters (spaces
-- included) / 5 / minutes, each rounded to 2 decimals (raw capped at 400 first). The net
-- characters are among the typed ones, so raw >= wpm; rounding both the same way keeps that. A time
-- test lasts exactly its amount of seconds, so its speeds are whole numbers of characters times
-- 12 / amount: multiples of 0.8, 0.4, 0.2 and 0.1 wpm for 15, 30, 60 and 120 seconds, which two
-- decimals hold exactly (the cap, 400, is one too). A words test lasts as long as it takes, so
-- its speeds relate only through raw >= wpm. Accuracy and consistency describe the keystrokes and
-- the per-second speeds, which the row does not carry: no further relation holds for every real
-- result (an accuracy that rounds to 100 still allows one wrong keystroke among 20,000).
--
-- NOT VALID: rows stored before these checks are left as they are (a project that already holds
-- forged rows removes them first, as the README describes, then validates the constraints).
alter table public.results
    add constraint results_raw_covers_wpm check (raw >= wpm) not valid,
    add constraint results_time_speeds_in_whole_characters check (
        mode <> 'time'
        or (abs(wpm * amount / 12 - round(wpm * amount / 12)) < 1e-6
            and abs(raw * amount / 12 - round(raw * amount / 12)) < 1e-6)) not valid;

-- Results no faster than tests can be played ---------------------------------------------------------
--
-- Per user, two clocks on the server's time, advanced by each result a user inserts through the
-- API (each a generic cell rate algorithm, that is a token bucket kept as one timestamp):
--   played_until: when the user's time tests would have ended had each started as the one
--     before it ended, or now if that is later. Tests are played one after another, so their
--     lengths cannot add up faster than the clock runs. Each result arrives after its test ended
--     and, however slow the network, at most the slack after it; the results arriving within any
--     stretch of time therefore belong to tests played within that stretch, widened by the slack
--     and by the longest test (the first of them may have started before). So a result is
--     refused when played_until runs ahead of now by more than the slack plus the longest test:
--     back-to-back tests whose results arrive late, bunched or out of order are all accepted as
--     long as none arrives later than the slack, while a forger gains at most three minutes of
--     tests before being held to real time.
--   burst_until: the same for every result, words tests included, at one result per spacing:
--     bursts of up to `burst` results, then one per spacing.
create table public.result_pacing (
    user_id uuid primary key references auth.users (id) on delete cascade,
    played_until timestamptz not null,
    burst_until timestamptz not null
);

-- Internal bookkeeping: no policy, so no API role reads or writes it.
alter table public.result_pacing enable row level security;
revoke all on table public.result_pacing from anon, authenticated;

create function public.pace_result() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
    slack constant interval := interval '60 seconds';
    longest_test constant interval := interval '120 seconds';
    spacing constant interval := interval '1 second';
    burst constant integer := 20;
    test_length constant interval :=
        case when new.mode = 'time' then make_interval(secs => new.amount) else interval '0' end;
    played timestamptz;
    flooded timestamptz;
begin
    -- Someone else's row: row-level security refuses it after this trigger.
    if new.user_id is distinct from auth.uid() then
        return new;
    end if;
    insert into public.result_pacing as p (user_id, played_until, burst_until)
    values (new.user_id, now() + test_length, now() + spacing)
    on conflict (user_id) do update
        set played_until = greatest(p.played_until, now()) + test_length,
            burst_until = greatest(p.burst_until, now()) + spacing
    returning p.played_until, p.burst_until into played, flooded;
    -- Refused like a check constraint (23514), so that clients treat it as any invalid row; the
    -- transaction's rollback undoes the clocks' advance.
    if played > now() + slack + longest_test then
        raise exception 'new row for relation "results" violates check constraint "results_played_in_real_time"'
            using errcode = 'check_violation',
                  detail = format('A %s second test cannot have been played since the previous one.',
                                  new.amount),
                  schema = 'public', table = 'results', constraint = 'results_played_in_real_time';
    end if;
    if flooded > now() + burst * spacing then
        raise exception 'new row for relation "results" violates check constraint "results_burst_limit"'
            using errcode = 'check_violation',
                  detail = 'Too many results in a short time.',
                  schema = 'public', table = 'results', constraint = 'results_burst_limit';
    end if;
    return new;
end
$$;

revoke all on function public.pace_result() from public, anon, authenticated;

-- Only for the API's users: the project's owner (service_role, postgres) loads and removes
-- results at any pace.
create trigger results_pace
    before insert on public.results
    for each row
    when (current_user = 'authenticated')
    execute function public.pace_result();

-- Statement timeouts -------------------------------------------------------------------------------
--
-- The REST interface applies these role settings to each request it runs as the role. Supabase
-- sets the same values on a new project; stated here so that the schema does not depend on them.
alter role anon set statement_timeout = '3s';
alter role authenticated set statement_timeout = '8s';

-- The leaderboard, dollar-quoted ------------------------------------------------------------------
--
-- The same body as before in the form every Supabase tool applies (the CLI's statement splitter
-- has mishandled SQL-standard bodies). Still a plain SQL function, neither security definer nor
-- with a SET clause, so that the planner inlines it into the caller's query.
create or replace function public.leaderboard(p_mode text, p_amount integer)
returns table (
    rank bigint,
    user_id uuid,
    username text,
    wpm double precision,
    raw double precision,
    accuracy double precision,
    consistency double precision,
    created_at timestamptz
)
language sql stable as $$
    select
        1 + coalesce((select sum(c.entries)
                      from public.best_result_counts c
                      where c.mode = b.mode
                        and c.amount = b.amount
                        and c.bucket > floor(b.wpm)::integer), 0)
          + (select count(*)
             from public.best_results ahead
             where ahead.mode = b.mode
               and ahead.amount = b.amount
               and ahead.wpm >= b.wpm
               and ahead.wpm < floor(b.wpm) + 1
               and (ahead.wpm > b.wpm
                    or (ahead.created_at, ahead.result_id) < (b.created_at, b.result_id))),
        b.user_id,
        (select p.username from public.profiles p where p.id = b.user_id),
        b.wpm,
        b.raw,
        b.accuracy,
        b.consistency,
        b.created_at
    from public.best_results b
    where b.mode = p_mode and b.amount = p_amount
    order by b.wpm desc, b.created_at, b.result_id;
$$;
