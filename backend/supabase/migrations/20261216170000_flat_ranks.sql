-- Ranks whose cost does not grow with the board: below the counts per whole wpm, counts per exact
-- speed and per exact speed and month, so that a rank counts rows one by one only among the
-- players who share its exact speed and month; and the player's name stored on the best, so that
-- reading the top of a board touches one index only.

-- Counts per exact speed -------------------------------------------------------------------------

-- How many bests each board has at each speed (as stored: hundredths of a wpm, or whole
-- characters per a time test's length). Within a whole wpm there are at most 100 of them.
create table public.best_speed_counts (
    mode text not null,
    amount integer not null,
    wpm double precision not null,
    entries integer not null,
    primary key (mode, amount, wpm)
);

-- And per exact speed and month (UTC) of the result: players sharing a speed, in time order.
create table public.best_speed_month_counts (
    mode text not null,
    amount integer not null,
    wpm double precision not null,
    month timestamptz not null,
    entries integer not null,
    primary key (mode, amount, wpm, month)
);

alter table public.best_speed_counts enable row level security;
alter table public.best_speed_month_counts enable row level security;

create policy "best speed counts are readable by everyone" on public.best_speed_counts
    for select to anon, authenticated using (true);
create policy "best speed month counts are readable by everyone" on public.best_speed_month_counts
    for select to anon, authenticated using (true);

revoke all on table public.best_speed_counts from anon, authenticated;
revoke all on table public.best_speed_month_counts from anon, authenticated;
grant select on table public.best_speed_counts to anon, authenticated;
grant select on table public.best_speed_month_counts to anon, authenticated;

-- The month (UTC) a result counts in, the same in every session whatever its time zone. Without a
-- SET clause, and with qualified names, so that the planner inlines it into the leaderboard.
create function public.result_month(p_created_at timestamptz) returns timestamptz
language sql immutable parallel safe as $$
    select pg_catalog.timezone('UTC', pg_catalog.date_trunc('month', pg_catalog.timezone('UTC', p_created_at)));
$$;

-- Moves every level of counts by the given changes (one element per best added, +1, or removed,
-- -1), in one statement. Counts are locked in key order, so that concurrent statements never
-- wait on each other in a circle.
create function public.shift_best_counts(p_modes text[], p_amounts integer[],
                                         p_speeds double precision[],
                                         p_created timestamptz[], p_deltas integer[])
returns void
language plpgsql security definer set search_path = '' as $$
begin
    -- A statement that changed no best (most inserted results are no best) changes no count.
    if p_modes is null then
        return;
    end if;
    with changes as (
        select c.mode, c.amount, c.wpm, public.result_month(c.created_at) as month,
               sum(c.delta)::integer as delta
        from unnest(p_modes, p_amounts, p_speeds, p_created, p_deltas)
             as c(mode, amount, wpm, created_at, delta)
        group by 1, 2, 3, 4
        having sum(c.delta) <> 0
    ),
    whole as (
        insert into public.best_result_counts as w (mode, amount, bucket, entries)
        select c.mode, c.amount, floor(c.wpm)::integer, sum(c.delta)
        from changes c
        group by 1, 2, 3
        having sum(c.delta) <> 0
        order by 1, 2, 3
        on conflict (mode, amount, bucket) do update set entries = w.entries + excluded.entries
    ),
    speed as (
        insert into public.best_speed_counts as s (mode, amount, wpm, entries)
        select c.mode, c.amount, c.wpm, sum(c.delta)
        from changes c
        group by 1, 2, 3
        having sum(c.delta) <> 0
        order by 1, 2, 3
        on conflict (mode, amount, wpm) do update set entries = s.entries + excluded.entries
    )
    insert into public.best_speed_month_counts as m (mode, amount, wpm, month, entries)
    select c.mode, c.amount, c.wpm, c.month, c.delta
    from changes c
    order by 1, 2, 3, 4
    on conflict (mode, amount, wpm, month) do update set entries = m.entries + excluded.entries;
end
$$;

-- Whatever changes the bests (the triggers on results, a deleted user's cascade, an
-- administrator) moves the counts by the difference.
create or replace function public.count_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if tg_op = 'INSERT' then
        perform public.shift_best_counts(array_agg(a.mode), array_agg(a.amount), array_agg(a.wpm),
                                         array_agg(a.created_at), array_agg(1))
        from added a;
    elsif tg_op = 'DELETE' then
        perform public.shift_best_counts(array_agg(r.mode), array_agg(r.amount), array_agg(r.wpm),
                                         array_agg(r.created_at), array_agg(-1))
        from removed r;
    else
        perform public.shift_best_counts(array_agg(d.mode), array_agg(d.amount), array_agg(d.wpm),
                                         array_agg(d.created_at), array_agg(d.delta))
        from (select a.mode, a.amount, a.wpm, a.created_at, 1 as delta from added a
              union all
              select r.mode, r.amount, r.wpm, r.created_at, -1 from removed r) d;
    end if;
    return null;
end
$$;

revoke all on function public.shift_best_counts(text[], integer[], double precision[],
                                                timestamptz[], integer[])
    from public, anon, authenticated;

lock table public.best_results in share row exclusive mode;

insert into public.best_speed_counts (mode, amount, wpm, entries)
select mode, amount, wpm, count(*)
from public.best_results
group by 1, 2, 3;

insert into public.best_speed_month_counts (mode, amount, wpm, month, entries)
select mode, amount, wpm, public.result_month(created_at), count(*)
from public.best_results
group by 1, 2, 3, 4;

-- The player's name on the best ---------------------------------------------------------------------

alter table public.best_results add column username text;

update public.best_results b
set username = p.username
from public.profiles p
where p.id = b.user_id;

alter table public.best_results alter column username set not null;

-- The board in order, covering everything a board shows, so that its top is read from the index
-- alone.
drop index public.best_results_board_idx;
create index best_results_board_idx on public.best_results (mode, amount, wpm desc, created_at, result_id)
    include (user_id, username, raw, accuracy, consistency);

-- New results replace their users' bests when faster; at equal speed the earlier result stays.
-- Several new results of one user on one board count as their best alone.
create or replace function public.track_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into public.best_results as best
        (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at, username)
    select distinct on (r.user_id, r.mode, r.amount)
           r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency, r.created_at,
           p.username
    from added r
    join public.profiles p on p.id = r.user_id
    -- Most results do not beat their best: leave those out before the upsert, which would lock
    -- the best row for each of them. The upsert's own condition still decides.
    where not exists (select 1
                      from public.best_results b
                      where b.user_id = r.user_id
                        and b.mode = r.mode
                        and b.amount = r.amount
                        and (b.wpm > r.wpm
                             or (b.wpm = r.wpm and (b.created_at, b.result_id) <= (r.created_at, r.id))))
    order by r.user_id, r.mode, r.amount, r.wpm desc, r.created_at, r.id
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

-- Results changed or removed outside the API (by an administrator, or with their user) make the
-- affected bests be computed again from what remains.
create or replace function public.recompute_best_result() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
    board record;
begin
    for board in
        select old.user_id, old.mode, old.amount
        union
        select new.user_id, new.mode, new.amount where tg_op = 'UPDATE'
    loop
        delete from public.best_results b
        where b.user_id = board.user_id and b.mode = board.mode and b.amount = board.amount;
        insert into public.best_results
            (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at, username)
        select r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency,
               r.created_at, p.username
        from public.results r
        join public.profiles p on p.id = r.user_id
        where r.user_id = board.user_id and r.mode = board.mode and r.amount = board.amount
        order by r.wpm desc, r.created_at, r.id
        limit 1;
    end loop;
    return null;
end
$$;

-- A renamed player (names change only by an administrator) is renamed on the boards too.
create function public.rename_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    update public.best_results b set username = new.username where b.user_id = new.id;
    return null;
end
$$;

create trigger profiles_rename_best_results
    after update of username on public.profiles
    for each row
    when (old.username is distinct from new.username)
    execute function public.rename_best_results();

revoke all on function public.rename_best_results() from public, anon, authenticated;

-- One board in rank order: each user's best result, ranks 1, 2, 3... in board order.
--
-- The REST interface applies `limit` and `user_id=eq.X` to this function's result, so the function
-- must be inlined into the caller's query for those to reach the indexes: a SQL function, neither
-- security definer nor with a SET clause, dollar-quoted. It reads only public data (the bests and
-- their counts, all readable by everyone), so it needs no elevated rights, and runs with the
-- caller's: its names are schema-qualified, and a caller's search_path could only redirect it to
-- the caller's own objects.
--
-- A row's rank is one more than the number of rows ahead of it on its board: the counts of the
-- faster whole wpm (at most 351 rows), then the rows ahead within its own whole wpm. Where few
-- players share that whole wpm (the top of a board), those are counted on the board index; where
-- many do, from the counts of the faster exact speeds within it (at most 100), the counts of the
-- earlier months at its exact speed, and the rows ahead at its exact speed within its month,
-- counted on the board index. Each is a sub-select per row, computed only for the rows a limit
-- lets through, so the top of a board and one user's entry cost the same however many players
-- the board has.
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
        (select 1 + coalesce(sum(c.entries) filter (where c.bucket > floor(b.wpm)::integer), 0)
                  + case when coalesce(sum(c.entries) filter (where c.bucket = floor(b.wpm)::integer), 0)
                              <= 100
                         then (select count(*)
                               from public.best_results ahead
                               where ahead.mode = b.mode
                                 and ahead.amount = b.amount
                                 and ahead.wpm >= b.wpm
                                 and ahead.wpm < floor(b.wpm) + 1
                                 and (ahead.wpm > b.wpm
                                      or (ahead.created_at, ahead.result_id)
                                         < (b.created_at, b.result_id)))
                         else coalesce((select sum(s.entries)
                                        from public.best_speed_counts s
                                        where s.mode = b.mode
                                          and s.amount = b.amount
                                          and s.wpm > b.wpm
                                          and s.wpm < floor(b.wpm) + 1), 0)
                            + coalesce((select sum(m.entries)
                                        from public.best_speed_month_counts m
                                        where m.mode = b.mode
                                          and m.amount = b.amount
                                          and m.wpm = b.wpm
                                          and m.month < public.result_month(b.created_at)), 0)
                            + (select count(*)
                               from public.best_results tie
                               where tie.mode = b.mode
                                 and tie.amount = b.amount
                                 and tie.wpm = b.wpm
                                 and tie.created_at >= public.result_month(b.created_at)
                                 and (tie.created_at, tie.result_id) < (b.created_at, b.result_id))
                    end
         from public.best_result_counts c
         where c.mode = b.mode
           and c.amount = b.amount
           and c.bucket >= floor(b.wpm)::integer),
        b.user_id,
        b.username,
        b.wpm,
        b.raw,
        b.accuracy,
        b.consistency,
        b.created_at
    from public.best_results b
    where b.mode = p_mode and b.amount = p_amount
    order by b.wpm desc, b.created_at, b.result_id;
$$;
