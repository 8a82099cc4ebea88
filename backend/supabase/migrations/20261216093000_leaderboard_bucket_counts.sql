-- Ranks that do not grow with the board: per-bucket counts of the bests, a covering board index,
-- and a "leaderboard" whose per-row work happens only for the rows a limit lets through.

-- A board in order. Covering, so that reading a board from the top needs no table access and the
-- planner keeps this ordered scan (which a limit stops early) over sorting the whole board.
drop index public.best_results_board_idx;
create index best_results_board_idx on public.best_results (mode, amount, wpm desc, created_at, result_id)
    include (user_id, raw, accuracy, consistency);

-- How many bests each board has per whole wpm (the bucket floor(wpm)): a rank then sums at most
-- 351 buckets ahead and counts rows only within its own bucket, however many users the board has.
create table public.best_result_counts (
    mode text not null,
    amount integer not null,
    bucket integer not null,
    entries integer not null,
    primary key (mode, amount, bucket)
);

alter table public.best_result_counts enable row level security;

create policy "best result counts are readable by everyone" on public.best_result_counts
    for select to anon, authenticated using (true);

revoke all on table public.best_result_counts from anon, authenticated;
grant select on table public.best_result_counts to anon, authenticated;

-- Whatever changes a best (the triggers on results, a deleted user's cascade, an administrator)
-- keeps the bucket counts in step.
create function public.count_best_result() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if tg_op in ('UPDATE', 'DELETE') then
        if tg_op = 'UPDATE' and old.mode = new.mode and old.amount = new.amount
           and floor(old.wpm) = floor(new.wpm) then
            return null;
        end if;
        update public.best_result_counts c
        set entries = c.entries - 1
        where c.mode = old.mode and c.amount = old.amount and c.bucket = floor(old.wpm)::integer;
    end if;
    if tg_op in ('INSERT', 'UPDATE') then
        insert into public.best_result_counts as c (mode, amount, bucket, entries)
        values (new.mode, new.amount, floor(new.wpm)::integer, 1)
        on conflict (mode, amount, bucket) do update set entries = c.entries + 1;
    end if;
    return null;
end
$$;

revoke all on function public.count_best_result() from public, anon, authenticated;

lock table public.best_results in share row exclusive mode;

create trigger best_results_count
    after insert or update or delete on public.best_results
    for each row execute function public.count_best_result();

insert into public.best_result_counts (mode, amount, bucket, entries)
select mode, amount, floor(wpm)::integer, count(*)
from public.best_results
group by 1, 2, 3;

-- One board in rank order: each user's best result, ranks 1, 2, 3... in board order.
--
-- The REST interface applies `limit` and `user_id=eq.X` to this function's result, so the function
-- must be inlined into the caller's query for those to reach the index: a SQL function, not
-- security definer, without a SET clause. It reads only public data (best_results, their counts
-- and profiles, all readable by everyone), so it needs no elevated rights, and runs with the
-- caller's: its names are schema-qualified, and a caller's search_path could only redirect it to
-- the caller's own objects. A row's rank is one more than the
-- number of rows ahead of it on the same board: the counts of the faster buckets plus the rows
-- ahead within its own bucket. So the top of a board and one user's entry never depend on the
-- number of results; a whole board, unpaged, costs in proportion to its size times a bucket's.
-- Everything but the ordered scan of best_results is a per-row sub-select, computed only for the
-- rows a limit lets through, however the caller's query is planned.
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
