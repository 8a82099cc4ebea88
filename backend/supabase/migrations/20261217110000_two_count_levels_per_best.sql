-- Best tracking that moves two levels of counts per changed best instead of three.
--
-- A changed best moved one row at each level of counts it belongs to, twice when it left one
-- speed for another, and the count updates were most of what a statement's best tracking cost
-- beyond the bests themselves. On time boards the counts per exact speed are the sums of the
-- counts per exact speed and month: a whole wpm holds at most ten speeds of a time board, so a
-- rank sums those few speeds' months instead, and time boards keep no counts per exact speed.
-- Words boards keep them (their counts per exact speed and month were dropped before).
--
-- And a result that beats its player's best reads the name from that best, which it has read
-- anyway to compare with; only a player's first best on a board reads the profile.

-- New results replace their users' bests when faster; at equal speed the earlier result stays.
-- Several new results of one user on one board count as their best alone.
create or replace function public.track_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into public.best_results as best
        (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at, username)
    select distinct on (r.user_id, r.mode, r.amount)
           r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency, r.created_at,
           coalesce(b.username, (select p.username from public.profiles p where p.id = r.user_id))
    from added r
    -- One probe of the best by its key per result (the limit keeps the planner from joining all
    -- the bests when a statement brings many results, a plan the trigger would then keep).
    left join lateral (select b.wpm, b.created_at, b.result_id, b.username
                       from public.best_results b
                       where b.user_id = r.user_id and b.mode = r.mode and b.amount = r.amount
                       limit 1) b on true
    -- Most results do not beat their best: leave those out before the upsert, which would lock
    -- the best row for each of them. The upsert's own condition still decides.
    where b.wpm is null
       or r.wpm > b.wpm
       or (r.wpm = b.wpm and (r.created_at, r.id) < (b.created_at, b.result_id))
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
-- -1), in one statement: the counts per whole wpm on every board, per exact speed on words
-- boards, per exact speed and month on time boards. Counts are locked in key order, so that
-- concurrent statements never wait on each other in a circle.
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
        select c.mode, c.amount, c.wpm,
               case when c.mode = 'time' then public.result_month(c.created_at) end as month,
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
        select c.mode, c.amount, c.wpm, c.delta
        from changes c
        where c.mode <> 'time'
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

delete from public.best_speed_counts where mode = 'time';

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
-- whole wpm (the top of a board), those are counted on the board index; where many do, on a time
-- board from the counts per exact speed and month of the faster speeds within it (at most ten
-- speeds) and of the earlier months at its own speed, then the rows ahead within its month; on a
-- words board from the counts of the faster exact speeds within it (at most 100), then the rows
-- ahead at its exact speed, counted on the board index. Each is a sub-select per row, computed
-- only for the rows a limit lets through, so the top of a board and one user's entry cost the
-- same however many players the board has.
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
                             then coalesce((select sum(m.entries)
                                            from public.best_speed_month_counts m
                                            where m.mode = b.mode
                                              and m.amount = b.amount
                                              and m.wpm >= b.wpm
                                              and m.wpm < floor(b.wpm) + 1
                                              and (m.wpm > b.wpm
                                                   or m.month < public.result_month(b.created_at))), 0)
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
               and c.bucket >= floor(b.wpm)::integer)),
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
