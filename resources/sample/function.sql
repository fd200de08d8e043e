-- ファンクションのサンプル
-- 戻り値のデータ型を RETURNS に、処理本体を $$ と $$ の間に書きます。

-- PL/pgSQL: 二つの引数の合計を返します。
CREATE OR REPLACE FUNCTION sample_add(a integer, b integer)
RETURNS integer
AS $$
BEGIN
  RETURN a + b;
END;
$$ LANGUAGE plpgsql;

-- PL/pgSQL: 例外を捕まえて既定値を返します。
CREATE OR REPLACE FUNCTION sample_safe_divide(a numeric, b numeric, fallback numeric DEFAULT 0)
RETURNS numeric
AS $$
BEGIN
  RETURN a / b;
EXCEPTION
  WHEN division_by_zero THEN
    RAISE NOTICE '0 で割ろうとしました: % / %', a, b;
    RETURN fallback;
END;
$$ LANGUAGE plpgsql IMMUTABLE;

-- SQL: 表形式の結果を返します。呼び出し例: SELECT * FROM sample_series(3);
CREATE OR REPLACE FUNCTION sample_series(n integer)
RETURNS TABLE (no integer, label text)
AS $$
  SELECT g, 'No.' || g FROM generate_series(1, n) AS g;
$$ LANGUAGE sql STABLE;
