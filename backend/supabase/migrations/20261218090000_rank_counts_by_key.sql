-- The counts behind the ranks in two narrow tables, moved by one plain statement each.
--
-- Each changed best moved a row in each of three tables keyed by (mode, amount, speed[, month]):
-- a second function called with arrays, a statement with three upserts, and keys led by text that
-- every index probe compared through the collation. Now:
--
-- best_wpm_counts: one row per whole wpm with a count per board, so that a statement moving the
-- counts of several boards at one whole wpm (most statements that move many) changes one row.
--
-- best_slot_counts: one count per (board, slot), and on time boards per (board, slot, month),
-- keyed by one integer that orders as the board does (the faster speed first, then the earlier
-- month):
--
--   board * 10^13 + (999999 - slot) * 10^7 + month
--
--   board  1000 + amount for time boards, 2000 + amount for words boards.
--   slot   floor(wpm * 128): scaling by a power of two is exact in binary floating point, so that a
--          speed's slot and a slot's bounds (slot / 128.0) agree to the last bit, and 1/128 wpm is
--          narrower than the hundredth that every real speed is a multiple of, so that distinct real
--          speeds never share a slot. A whole wpm w holds slots 128 w to 128 w + 127; speeds are at
--          most 350 wpm, slot 44,800.
--   month  of the result (UTC), counted from 4800 BC, so that keys order as their months do.
--
-- The counts per exact speed of a time board are the sums of its counts per slot and month, and
-- the two terms a rank needs within its whole wpm, "the faster speeds" and "the earlier months at
-- its speed", are one range of keys. So a changed best moves two rows, its whole wpm's and its
-- slot's.
--
-- Each update of a count leaves a dead row version, which the next visit of its page prunes,
-- reading every row on the page: the counts keep their pages nine tenths empty (fill factor 10),
-- so that a visit prunes a few rows and an update always finds room on its page.

lock table public.best_results in share row exclusive mode;

create table public.best_wpm_counts (
    wpm integer primary key,
    time_15 integer not null,
    time_30 integer not null,
    time_60 integer not null,
    time_120 integer not null,
    words_10 integer not null,
    words_25 integer not null,
    words_50 integer not null,
    words_100 integer not null
) with (fillfactor = 10);

create table public.best_slot_counts (
    key bigint primary key,
    entries integer not null
) with (fillfactor = 10);

alter table public.best_wpm_counts enable row level security;
alter table public.best_slot_counts enable row level security;

create policy "best wpm counts are readable by everyone" on public.best_wpm_counts
    for select to anon, authenticated using (true);
create policy "best slot counts are readable by everyone" on public.best_slot_counts
    for select to anon, authenticated using (true);

revoke all on table public.best_wpm_counts from anon, authenticated;
revoke all on table public.best_slot_counts from anon, authenticated;
grant select on table public.best_wpm_counts to anon, authenticated;
grant select on table public.best_slot_counts to anon, authenticated;

-- The key's parts, as plain SQL functions without a SET clause and with qualified names, so that
-- the planner inlines them into the leaderboard and the count trigger. A board the key has no
-- room for makes the key null, and storing it fails.
create function public.best_count_slot(p_wpm double precision) returns integer
language sql immutable parallel safe as $$
    select pg_catalog.floor(p_wpm * 128)::integer;
$$;

create function public.best_count_month(p_created_at timestamptz) returns bigint
language sql immutable parallel safe as $$
    -- An infinite time has no month: it sorts before or after every finite one.
    select least(greatest((pg_catalog.date_part('year', pg_catalog.timezone('UTC', p_created_at)) + 4800) * 12
                          + coalesce(pg_catalog.date_part('month', pg_catalog.timezone('UTC', p_created_at)), 1)
                          - 1,
                          0),
                 9999999)::bigint;
$$;

create function public.best_count_key(p_mode text, p_amount integer, p_slot integer, p_month bigint)
returns bigint
language sql immutable parallel safe as $$
    select (case p_mode when 'time' then 1000 when 'words' then 2000 end
            + case when p_amount between 0 and 999 then p_amount end) * 10000000000000
         + (999999 - p_slot)::bigint * 10000000
         + p_month;
$$;

-- The key a best counts in.
create function public.best_count_key_of(p_mode text, p_amount integer, p_wpm double precision,
                                         p_created_at timestamptz) returns bigint
language sql immutable parallel safe as $$
    select public.best_count_key(p_mode, p_amount, public.best_count_slot(p_wpm),
                                 case when p_mode = 'time' then public.best_count_month(p_created_at)
                                      else 0 end);
$$;

revoke all on function public.best_count_slot(double precision) from public, anon, authenticated;
revoke all on function public.best_count_month(timestamptz) from public, anon, authenticated;
revoke all on function public.best_count_key(text, integer, integer, bigint)
    from public, anon, authenticated;
revoke all on function public.best_count_key_of(text, integer, double precision, timestamptz)
    from public, anon, authenticated;
-- The leaderboard runs with its caller's rights, and an inlined function needs its caller's right
-- to execute it.
grant execute on function public.best_count_slot(double precision) to anon, authenticated, service_role;
grant execute on function public.best_count_month(timestamptz) to anon, authenticated, service_role;
grant execute on function public.best_count_key(text, integer, integer, bigint)
    to anon, authenticated, service_role;

-- Whatever changes the bests (the triggers on results, a deleted user's cascade, an
-- administrator) moves the counts by the difference. Counts are locked in one order, the counts
-- per whole wpm before those per slot and each in key order, so that concurrent statements never
-- wait on each other in a circle.
create or replace function public.count_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    -- Most statements on the bests change none (a result that is no best still runs the upsert of
    -- the bests), and the check costs less than starting the statements below. An update's tables
    -- of old and new rows hold as many rows.
    if tg_op = 'DELETE' then
        if not exists (select from removed) then
            return null;
        end if;
    elsif not exists (select from added) then
        return null;
    end if;
    if tg_op = 'INSERT' then
        insert into public.best_wpm_counts as c
            (wpm, time_15, time_30, time_60, time_120, words_10, words_25, words_50, words_100)
        select pg_catalog.floor(a.wpm)::integer,
               count(*) filter (where a.mode = 'time' and a.amount = 15),
               count(*) filter (where a.mode = 'time' and a.amount = 30),
               count(*) filter (where a.mode = 'time' and a.amount = 60),
               count(*) filter (where a.mode = 'time' and a.amount = 120),
               count(*) filter (where a.mode = 'words' and a.amount = 10),
               count(*) filter (where a.mode = 'words' and a.amount = 25),
               count(*) filter (where a.mode = 'words' and a.amount = 50),
               count(*) filter (where a.mode = 'words' and a.amount = 100)
        from added a
        group by 1
        order by 1
        on conflict (wpm) do update
            set time_15 = c.time_15 + excluded.time_15, time_30 = c.time_30 + excluded.time_30,
                time_60 = c.time_60 + excluded.time_60, time_120 = c.time_120 + excluded.time_120,
                words_10 = c.words_10 + excluded.words_10, words_25 = c.words_25 + excluded.words_25,
                words_50 = c.words_50 + excluded.words_50, words_100 = c.words_100 + excluded.words_100;
        insert into public.best_slot_counts as c (key, entries)
        select public.best_count_key_of(a.mode, a.amount, a.wpm, a.created_at), count(*)
        from added a
        group by 1
        order by 1
        on conflict (key) do update set entries = c.entries + excluded.entries;
    elsif tg_op = 'DELETE' then
        insert into public.best_wpm_counts as c
            (wpm, time_15, time_30, time_60, time_120, words_10, words_25, words_50, words_100)
        select pg_catalog.floor(r.wpm)::integer,
               -count(*) filter (where r.mode = 'time' and r.amount = 15),
               -count(*) filter (where r.mode = 'time' and r.amount = 30),
               -count(*) filter (where r.mode = 'time' and r.amount = 60),
               -count(*) filter (where r.mode = 'time' and r.amount = 120),
               -count(*) filter (where r.mode = 'words' and r.amount = 10),
               -count(*) filter (where r.mode = 'words' and r.amount = 25),
               -count(*) filter (where r.mode = 'words' and r.amount = 50),
               -count(*) filter (where r.mode = 'words' and r.amount = 100)
        from removed r
        group by 1
        order by 1
        on conflict (wpm) do update
            set time_15 = c.time_15 + excluded.time_15, time_30 = c.time_30 + excluded.time_30,
                time_60 = c.time_60 + excluded.time_60, time_120 = c.time_120 + excluded.time_120,
                words_10 = c.words_10 + excluded.words_10, words_25 = c.words_25 + excluded.words_25,
                words_50 = c.words_50 + excluded.words_50, words_100 = c.words_100 + excluded.words_100;
        insert into public.best_slot_counts as c (key, entries)
        select public.best_count_key_of(r.mode, r.amount, r.wpm, r.created_at), -count(*)
        from removed r
        group by 1
        order by 1
        on conflict (key) do update set entries = c.entries + excluded.entries;
    else
        -- A best improving within its whole wpm, or renamed, leaves those counts as they were.
        insert into public.best_wpm_counts as c
            (wpm, time_15, time_30, time_60, time_120, words_10, words_25, words_50, words_100)
        select *
        from (select pg_catalog.floor(d.wpm)::integer as wpm,
                     coalesce(sum(d.delta) filter (where d.mode = 'time' and d.amount = 15), 0) as time_15,
                     coalesce(sum(d.delta) filter (where d.mode = 'time' and d.amount = 30), 0) as time_30,
                     coalesce(sum(d.delta) filter (where d.mode = 'time' and d.amount = 60), 0) as time_60,
                     coalesce(sum(d.delta) filter (where d.mode = 'time' and d.amount = 120), 0) as time_120,
                     coalesce(sum(d.delta) filter (where d.mode = 'words' and d.amount = 10), 0) as words_10,
                     coalesce(sum(d.delta) filter (where d.mode = 'words' and d.amount = 25), 0) as words_25,
                     coalesce(sum(d.delta) filter (where d.mode = 'words' and d.amount = 50), 0) as words_50,
                     coalesce(sum(d.delta) filter (where d.mode = 'words' and d.amount = 100), 0) as words_100
              from (select a.mode, a.amount, a.wpm, 1 as delta from added a
                    union all
                    select r.mode, r.amount, r.wpm, -1 from removed r) d
              group by 1) s
        where (s.time_15, s.time_30, s.time_60, s.time_120, s.words_10, s.words_25, s.words_50, s.words_100)
              <> (0, 0, 0, 0, 0, 0, 0, 0)
        order by 1
        on conflict (wpm) do update
            set time_15 = c.time_15 + excluded.time_15, time_30 = c.time_30 + excluded.time_30,
                time_60 = c.time_60 + excluded.time_60, time_120 = c.time_120 + excluded.time_120,
                words_10 = c.words_10 + excluded.words_10, words_25 = c.words_25 + excluded.words_25,
                words_50 = c.words_50 + excluded.words_50, words_100 = c.words_100 + excluded.words_100;
        insert into public.best_slot_counts as c (key, entries)
        select public.best_count_key_of(d.mode, d.amount, d.wpm, d.created_at), sum(d.delta)
        from (select a.mode, a.amount, a.wpm, a.created_at, 1 as delta from added a
              union all
              select r.mode, r.amount, r.wpm, r.created_at, -1 from removed r) d
        group by 1
        having sum(d.delta) <> 0
        order by 1
        on conflict (key) do update set entries = c.entries + excluded.entries;
    end if;
    return null;
end
$$;

-- In key order, so that a rank's range of counts lies on few pages.
insert into public.best_wpm_counts
    (wpm, time_15, time_30, time_60, time_120, words_10, words_25, words_50, words_100)
select pg_catalog.floor(b.wpm)::integer,
       count(*) filter (where b.mode = 'time' and b.amount = 15),
       count(*) filter (where b.mode = 'time' and b.amount = 30),
       count(*) filter (where b.mode = 'time' and b.amount = 60),
       count(*) filter (where b.mode = 'time' and b.amount = 120),
       count(*) filter (where b.mode = 'words' and b.amount = 10),
       count(*) filter (where b.mode = 'words' and b.amount = 25),
       count(*) filter (where b.mode = 'words' and b.amount = 50),
       count(*) filter (where b.mode = 'words' and b.amount = 100)
from public.best_results b
group by 1
order by 1;

insert into public.best_slot_counts (key, entries)
select public.best_count_key_of(b.mode, b.amount, b.wpm, b.created_at), count(*)
from public.best_results b
group by 1
order by 1;

-- One board in rank order: each user's best result, ranks 1, 2, 3... in board order.
--
-- The REST interface applies `limit` and `user_id=eq.X` to this function's result, so the function
-- must be inlined into the caller's query for those to reach the indexes: a SQL function, neither
-- security definer nor with a SET clause, dollar-quoted. It reads only public data (the bests and
-- their counts, all readable by everyone), so it needs no elevated rights, and runs with the
-- caller's: its names are schema-qualified, and a caller's search_path could only redirect it to
-- the caller's own objects.
--
-- The first rows of a board (those the top of the board shows) are ranked by their position in
-- one ordered read of the board's first 50 rows, made once per call. Any other row's rank is one
-- more than the number of rows ahead of it on its board: the counts of the faster whole wpm (at
-- most 351 rows), then the rows ahead within its own whole wpm. Where few players share that
-- whole wpm (the top of a board), those are counted on the board index; where many do, from the
-- counts of the keys ahead of its own within its whole wpm (the faster slots, and on a time board
-- its slot's earlier months), then the players of its slot ahead of it, counted on the board
-- index: on a time board those of its month at its speed, on a words board those of its slot.
-- Each is a sub-select per row, computed only for the rows a limit lets through, so the top of a
-- board and one user's entry cost the same however many players the board has.
--
-- A time board's counts per slot and month order the players of a slot by month alone, which is
-- board order while they share one speed. Speeds that no real result has (forged decimals, which
-- a time board's check tolerates up to a millionth of a character, or rows older than the checks)
-- can share a slot with another: the slower of them in earlier months are taken out again and the
-- faster of them in its month and later ones added, from ranges of the board index that real
-- speeds leave empty.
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
        coalesce(pg_catalog.array_position(
                     (select pg_catalog.array_agg(t.result_id order by t.wpm desc, t.created_at, t.result_id)
                      from (select t.result_id, t.wpm, t.created_at
                            from public.best_results t
                            where t.mode = p_mode and t.amount = p_amount
                            order by t.wpm desc, t.created_at, t.result_id
                            limit 50) t),
                     b.result_id)::bigint,
            (select 1 + coalesce(sum(w.entries) filter (where w.wpm > pg_catalog.floor(b.wpm)), 0)
                      + case when coalesce(sum(w.entries) filter (where w.wpm = pg_catalog.floor(b.wpm)), 0)
                                  <= 100
                             then (select count(*)
                                   from public.best_results ahead
                                   where ahead.mode = b.mode
                                     and ahead.amount = b.amount
                                     and ahead.wpm >= b.wpm
                                     and ahead.wpm < pg_catalog.floor(b.wpm) + 1
                                     and (ahead.wpm > b.wpm
                                          or (ahead.created_at, ahead.result_id)
                                             < (b.created_at, b.result_id)))
                             when b.mode = 'time'
                             then coalesce((select sum(f.entries)
                                            from public.best_slot_counts f
                                            where f.key >= public.best_count_key(b.mode, b.amount,
                                                                                 128 * pg_catalog.floor(b.wpm)::integer + 127, 0)
                                              and f.key < public.best_count_key(b.mode, b.amount,
                                                                                public.best_count_slot(b.wpm),
                                                                                public.best_count_month(b.created_at))), 0)
                                - (select count(*)
                                   from public.best_results slower
                                   where slower.mode = b.mode
                                     and slower.amount = b.amount
                                     and slower.wpm >= public.best_count_slot(b.wpm)::double precision / 128
                                     and slower.wpm < b.wpm
                                     and slower.created_at < public.result_month(b.created_at))
                                + (select count(*)
                                   from public.best_results faster
                                   where faster.mode = b.mode
                                     and faster.amount = b.amount
                                     and faster.wpm > b.wpm
                                     and faster.wpm < (public.best_count_slot(b.wpm) + 1)::double precision / 128
                                     and faster.created_at >= public.result_month(b.created_at))
                                + (select count(*)
                                   from public.best_results tie
                                   where tie.mode = b.mode
                                     and tie.amount = b.amount
                                     and tie.wpm = b.wpm
                                     and tie.created_at >= public.result_month(b.created_at)
                                     and (tie.created_at, tie.result_id) < (b.created_at, b.result_id))
                             else coalesce((select sum(f.entries)
                                            from public.best_slot_counts f
                                            where f.key >= public.best_count_key(b.mode, b.amount,
                                                                                 128 * pg_catalog.floor(b.wpm)::integer + 127, 0)
                                              and f.key < public.best_count_key(b.mode, b.amount,
                                                                                public.best_count_slot(b.wpm), 0)), 0)
                                + (select count(*)
                                   from public.best_results tie
                                   where tie.mode = b.mode
                                     and tie.amount = b.amount
                                     and tie.wpm >= b.wpm
                                     and tie.wpm < (public.best_count_slot(b.wpm) + 1)::double precision / 128
                                     and (tie.wpm > b.wpm
                                          or (tie.created_at, tie.result_id) < (b.created_at, b.result_id)))
                        end
             from (select c.wpm,
                          case b.mode
                              when 'time' then case b.amount when 15 then c.time_15 when 30 then c.time_30
                                                             when 60 then c.time_60 when 120 then c.time_120 end
                              when 'words' then case b.amount when 10 then c.words_10 when 25 then c.words_25
                                                              when 50 then c.words_50 when 100 then c.words_100 end
                          end as entries
                   from public.best_wpm_counts c
                   where c.wpm >= pg_catalog.floor(b.wpm)::integer) w)),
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

-- The counts they replace.
drop function public.shift_best_counts(text[], integer[], double precision[], timestamptz[], integer[]);
drop table public.best_result_counts;
drop table public.best_speed_counts;
drop table public.best_speed_month_counts;
