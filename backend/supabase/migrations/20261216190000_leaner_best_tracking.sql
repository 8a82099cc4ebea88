-- Best tracking that costs little more than keeping the counts per whole wpm alone did.
--
-- The counts per exact speed and month are kept for time boards only. A time test's speeds are
-- whole characters per its length, so thousands of players share one; a words test's speeds are
-- hundredths of a wpm, shared by a few hundred of a million players, who are counted one by one at
-- their exact speed. Words boards held most of those counts, each new best moving two of them.
--
-- And the player's name is read by key. Joined to the new results, the profiles were planned as a
-- hash join over all of them once a statement brought many results, and the trigger kept that
-- plan for the session: every later insert read every profile.

-- New results replace their users' bests when faster; at equal speed the earlier result stays.
-- Several new results of one user on one board count as their best alone.
create or replace function public.track_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into public.best_results as best
        (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at, username)
    select distinct on (r.user_id, r.mode, r.amount)
           r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency, r.created_at,
           (select p.username from public.profiles p where p.id = r.user_id)
    from added r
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

-- Moves every level of counts by the given changes (one element per best added, +1, or removed,
-- -1), in one statement. Counts are locked in key order, so that concurrent statements never
-- wait on each other in a circle.
create or replace function public.shift_best_counts(p_modes text[], p_amounts integer[],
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
    where c.mode = 'time'
    order by 1, 2, 3, 4
    on conflict (mode, amount, wpm, month) do update set entries = m.entries + excluded.entries;
end
$$;

lock table public.best_results in share row exclusive mode;

delete from public.best_speed_month_counts where mode <> 'time';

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
-- many do, from the counts of the faster exact speeds within it (at most 100), then the players
-- at its exact speed ahead of it: on a time board the counts of the earlier months and the rows
-- ahead within its month, on a words board the rows ahead, counted on the board index. Each is a
-- sub-select per row, computed only for the rows a limit lets through, so the top of a board and
-- one user's entry cost the same however many players the board has.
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
                         when b.mode = 'time'
                         then coalesce((select sum(s.entries)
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
                         else coalesce((select sum(s.entries)
                                        from public.best_speed_counts s
                                        where s.mode = b.mode
                                          and s.amount = b.amount
                                          and s.wpm > b.wpm
                                          and s.wpm < floor(b.wpm) + 1), 0)
                            + (select count(*)
                               from public.best_results tie
                               where tie.mode = b.mode
                                 and tie.amount = b.amount
                                 and tie.wpm = b.wpm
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
