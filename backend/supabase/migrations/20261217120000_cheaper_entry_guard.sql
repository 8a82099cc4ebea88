-- Cheaper reads of one player's entry.
--
-- A player's entry paid the ordered read of the board's first 50 rows (which rank the top of a
-- board by position) before it was found outside them. The counts per whole wpm say first whether
-- a row can be among them at all: below the fastest whole wpm that 50 players share, it cannot.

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
-- one ordered read of the board's first 50 rows, made once per call, and only for a row at or
-- above the fastest whole wpm that 50 players share (found once per call, on the counts from the
-- top down): any row below has those 50 ahead. Any other row's rank is one
-- more than the number of rows ahead of it on its board: the counts of the faster whole wpm (at
-- most 351 rows), then the rows ahead within its own whole wpm. Where few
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
        coalesce(case when floor(b.wpm)::integer
                           >= coalesce((select max(c.bucket)
                                        from public.best_result_counts c
                                        where c.mode = p_mode
                                          and c.amount = p_amount
                                          and c.entries >= 50), 0)
                      then pg_catalog.array_position(
                               (select pg_catalog.array_agg(t.result_id
                                                            order by t.wpm desc, t.created_at, t.result_id)
                                from (select t.result_id, t.wpm, t.created_at
                                      from public.best_results t
                                      where t.mode = p_mode and t.amount = p_amount
                                      order by t.wpm desc, t.created_at, t.result_id
                                      limit 50) t),
                               b.result_id)::bigint
                 end,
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
