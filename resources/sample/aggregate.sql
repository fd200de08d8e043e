-- 集約関数のサンプル

-- 状態遷移関数を一件ずつ呼び、最後の状態を結果にします。
CREATE OR REPLACE FUNCTION sample_concat_step(state text, value text)
RETURNS text
AS $$
  SELECT CASE WHEN state = '' THEN value ELSE state || ',' || value END;
$$ LANGUAGE sql IMMUTABLE STRICT;

-- 呼び出し例: SELECT sample_concat(relname) FROM pg_class;
CREATE AGGREGATE sample_concat(text)
(
  SFUNC         = sample_concat_step
, STYPE         = text
, INITCOND      = ''
);

-- 移動集約: ウィンドウ関数として使うとき、抜けた行を逆遷移関数で取り消します。
CREATE AGGREGATE sample_sum(integer)
(
  SFUNC         = int4pl
, STYPE         = integer
, INITCOND      = '0'
, MSFUNC        = int4pl
, MINVFUNC      = int4mi
, MSTYPE        = integer
, MINITCOND     = '0'
);

-- 順序集合集約: WITHIN GROUP (ORDER BY ...) の順に並んだ値から結果を求めます。
-- 呼び出し例: SELECT sample_percentile(0.5) WITHIN GROUP (ORDER BY oid) FROM pg_class;
CREATE AGGREGATE sample_percentile(float8 ORDER BY anyelement)
(
  SFUNC         = ordered_set_transition
, STYPE         = internal
, FINALFUNC     = percentile_disc_final
, FINALFUNC_EXTRA
);
