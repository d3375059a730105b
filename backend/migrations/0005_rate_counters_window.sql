-- Counters of ended windows are dropped once a minute by their window start:
-- with this index the drop reads only the rows it removes instead of every
-- counter.
CREATE INDEX rate_counters_window ON rate_counters (window_start);
