-- The bests and their bucket counts kept per statement rather than per row: a statement inserting
-- many results updates each best and each count once, in one set-based step.

drop trigger results_track_best on public.results;
drop function public.track_best_result();
drop trigger best_results_count on public.best_results;
drop function public.count_best_result();

-- New results replace their users' bests when faster; at equal speed the earlier result stays.
-- Several new results of one user on one board count as their best alone.
create function public.track_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into public.best_results as best
        (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at)
    select distinct on (r.user_id, r.mode, r.amount)
           r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency, r.created_at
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

create trigger results_track_best
    after insert on public.results
    referencing new table as added
    for each statement execute function public.track_best_results();

-- Whatever changes the bests (the triggers on results, a deleted user's cascade, an
-- administrator) moves the bucket counts by the difference. Counts are locked in key order, so
-- that concurrent statements never wait on each other in a circle.
create function public.count_best_results() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if tg_op = 'INSERT' then
        insert into public.best_result_counts as c (mode, amount, bucket, entries)
        select a.mode, a.amount, floor(a.wpm)::integer, count(*)
        from added a
        group by 1, 2, 3
        order by 1, 2, 3
        on conflict (mode, amount, bucket) do update set entries = c.entries + excluded.entries;
    elsif tg_op = 'DELETE' then
        insert into public.best_result_counts as c (mode, amount, bucket, entries)
        select r.mode, r.amount, floor(r.wpm)::integer, -count(*)
        from removed r
        group by 1, 2, 3
        order by 1, 2, 3
        on conflict (mode, amount, bucket) do update set entries = c.entries + excluded.entries;
    else
        insert into public.best_result_counts as c (mode, amount, bucket, entries)
        select d.mode, d.amount, d.bucket, sum(d.delta)
        from (select a.mode, a.amount, floor(a.wpm)::integer as bucket, 1 as delta from added a
              union all
              select r.mode, r.amount, floor(r.wpm)::integer, -1 from removed r) d
        group by 1, 2, 3
        having sum(d.delta) <> 0
        order by 1, 2, 3
        on conflict (mode, amount, bucket) do update set entries = c.entries + excluded.entries;
    end if;
    return null;
end
$$;

create trigger best_results_count_inserted
    after insert on public.best_results
    referencing new table as added
    for each statement execute function public.count_best_results();

create trigger best_results_count_updated
    after update on public.best_results
    referencing old table as removed new table as added
    for each statement execute function public.count_best_results();

create trigger best_results_count_deleted
    after delete on public.best_results
    referencing old table as removed
    for each statement execute function public.count_best_results();

revoke all on function public.track_best_results() from public, anon, authenticated;
revoke all on function public.count_best_results() from public, anon, authenticated;
