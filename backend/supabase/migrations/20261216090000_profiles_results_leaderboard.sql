-- Keyglide's schema: user profiles, typing-test results and the all-time leaderboard.
-- Plain SQL for a Supabase project (run as postgres); the API roles anon and authenticated reach
-- these objects through the REST interface, so every table has row-level security and the grants
-- below narrow Supabase's default "all privileges" to what the application needs.

-- Profiles ---------------------------------------------------------------------------------------

create table public.profiles (
    id uuid primary key references auth.users (id) on delete cascade,
    username text not null constraint profiles_username_format check (username ~ '^[A-Za-z0-9_]{3,20}$'),
    created_at timestamptz not null default now()
);

-- User names are unique without regard to case.
create unique index profiles_username_lower_key on public.profiles (lower(username));

alter table public.profiles enable row level security;

-- User names are public: they appear on the leaderboard.
create policy "profiles are readable by everyone" on public.profiles
    for select to anon, authenticated using (true);

revoke all on table public.profiles from anon, authenticated;
grant select on table public.profiles to anon, authenticated;

-- Creates the profile of a new user from the sign-up metadata. Raising here makes the sign-up
-- fail as a whole, which the Auth service reports as "Database error saving new user".
create function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
    requested jsonb := new.raw_user_meta_data -> 'username';
    chosen text;
begin
    if requested is null or jsonb_typeof(requested) <> 'string' then
        raise exception 'a username is required' using errcode = '23502';
    end if;
    chosen := requested #>> '{}';
    if chosen !~ '^[A-Za-z0-9_]{3,20}$' then
        raise exception 'username "%" must be 3 to 20 letters, digits or _', chosen using errcode = '23514';
    end if;
    -- The unique index is the real guard against a concurrent sign-up; this gives the clear message.
    if exists (select 1 from public.profiles p where lower(p.username) = lower(chosen)) then
        raise exception 'username "%" is taken', chosen using errcode = '23505';
    end if;
    insert into public.profiles (id, username) values (new.id, chosen);
    return new;
end
$$;

create trigger on_auth_user_created
    after insert on auth.users
    for each row execute function public.handle_new_user();

-- Results ----------------------------------------------------------------------------------------

create table public.results (
    id bigint generated always as identity primary key,
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    mode text not null,
    amount integer not null,
    wpm double precision not null check (wpm > 0 and wpm <= 350),
    raw double precision not null check (raw >= 0 and raw <= 400),
    accuracy double precision not null check (accuracy >= 75 and accuracy <= 100),
    consistency double precision not null check (consistency >= 0 and consistency <= 100),
    created_at timestamptz not null default now(),
    constraint results_mode_amount_check check (
        (mode = 'time' and amount in (15, 30, 60, 120))
        or (mode = 'words' and amount in (10, 25, 50, 100)))
);

-- A user's results per board: recomputing a best after a removal, and deleting a user.
create index results_user_mode_amount_idx on public.results (user_id, mode, amount);

alter table public.results enable row level security;

create policy "users insert their own results" on public.results
    for insert to authenticated with check (user_id = (select auth.uid()));

create policy "users read their own results" on public.results
    for select to authenticated using (user_id = (select auth.uid()));

-- Results are append-only through the API, and the server alone sets id and created_at.
revoke all on table public.results from anon, authenticated;
grant select on table public.results to authenticated;
grant insert (user_id, mode, amount, wpm, raw, accuracy, consistency) on table public.results to authenticated;

-- Each user's best result per board ---------------------------------------------------------------

-- Kept current by triggers on results, so that reading a board never ranks all results.
-- Order on a board: wpm descending, then the earlier result (created_at, then result id).
create table public.best_results (
    user_id uuid not null references auth.users (id) on delete cascade,
    mode text not null,
    amount integer not null,
    result_id bigint not null,
    wpm double precision not null,
    raw double precision not null,
    accuracy double precision not null,
    consistency double precision not null,
    created_at timestamptz not null,
    primary key (user_id, mode, amount)
);

create index best_results_board_idx on public.best_results (mode, amount, wpm desc, created_at, result_id);

alter table public.best_results enable row level security;

-- The bests are exactly what the public leaderboard shows.
create policy "best results are readable by everyone" on public.best_results
    for select to anon, authenticated using (true);

revoke all on table public.best_results from anon, authenticated;
grant select on table public.best_results to anon, authenticated;

-- A new result replaces the user's best on its board when it is faster; at equal speed the
-- earlier result stays.
create function public.track_best_result() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into public.best_results as best
        (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at)
    values
        (new.user_id, new.mode, new.amount, new.id, new.wpm, new.raw, new.accuracy, new.consistency,
         new.created_at)
    on conflict (user_id, mode, amount) do update
        set result_id = excluded.result_id,
            wpm = excluded.wpm,
            raw = excluded.raw,
            accuracy = excluded.accuracy,
            consistency = excluded.consistency,
            created_at = excluded.created_at
        where excluded.wpm > best.wpm
           or (excluded.wpm = best.wpm
               and (excluded.created_at, excluded.result_id) < (best.created_at, best.result_id));
    return null;
end
$$;

create trigger results_track_best
    after insert on public.results
    for each row execute function public.track_best_result();

-- Results changed or removed outside the API (by an administrator, or with their user) make the
-- affected bests be computed again from what remains.
create function public.recompute_best_result() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    delete from public.best_results b
    where b.user_id = old.user_id and b.mode = old.mode and b.amount = old.amount;
    insert into public.best_results
        (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at)
    select r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency, r.created_at
    from public.results r
    where r.user_id = old.user_id and r.mode = old.mode and r.amount = old.amount
    order by r.wpm desc, r.created_at, r.id
    limit 1;
    if tg_op = 'UPDATE' then
        delete from public.best_results b
        where b.user_id = new.user_id and b.mode = new.mode and b.amount = new.amount;
        insert into public.best_results
            (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at)
        select r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency, r.created_at
        from public.results r
        where r.user_id = new.user_id and r.mode = new.mode and r.amount = new.amount
        order by r.wpm desc, r.created_at, r.id
        limit 1;
    end if;
    return null;
end
$$;

create trigger results_recompute_best
    after update or delete on public.results
    for each row execute function public.recompute_best_result();

revoke all on function public.handle_new_user() from public, anon, authenticated;
revoke all on function public.track_best_result() from public, anon, authenticated;
revoke all on function public.recompute_best_result() from public, anon, authenticated;

-- Procedures -------------------------------------------------------------------------------------

-- True when no account has this user name, compared without regard to case.
create function public.username_available(p_username text) returns boolean
language sql stable security definer set search_path = '' as $$
    select p_username is not null
       and not exists (select 1 from public.profiles p where lower(p.username) = lower(p_username));
$$;

revoke all on function public.username_available(text) from public, anon, authenticated;
grant execute on function public.username_available(text) to anon, authenticated, service_role;

-- One board in rank order: each user's best result, ranks 1, 2, 3... in board order.
--
-- The REST interface applies `limit` and `user_id=eq.X` to this function's result, so the function
-- must be inlined into the caller's query for those to reach the index: a SQL function, not
-- security definer, without a SET clause. It reads only public data (best_results and profiles,
-- both readable by everyone), so it needs no elevated rights, and runs with the caller's: its
-- names are schema-qualified, and a caller's search_path could only redirect it to the caller's
-- own objects. A row's rank is one more than the
-- number of rows ahead of it on the same board, counted on the board index, so the top of a board
-- and one user's entry cost time in proportion to their rank, never to the number of results.
create function public.leaderboard(p_mode text, p_amount integer)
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
        1 + (select count(*)
             from public.best_results ahead
             where ahead.mode = b.mode
               and ahead.amount = b.amount
               and ahead.wpm >= b.wpm
               and (ahead.wpm > b.wpm
                    or (ahead.created_at, ahead.result_id) < (b.created_at, b.result_id))),
        b.user_id,
        p.username,
        b.wpm,
        b.raw,
        b.accuracy,
        b.consistency,
        b.created_at
    from public.best_results b
    join public.profiles p on p.id = b.user_id
    where b.mode = p_mode and b.amount = p_amount
    order by b.wpm desc, b.created_at, b.result_id;
$$;

revoke all on function public.leaderboard(text, integer) from public, anon, authenticated;
grant execute on function public.leaderboard(text, integer) to anon, authenticated, service_role;
