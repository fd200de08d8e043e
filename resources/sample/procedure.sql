-- プロシージャのサンプル (PostgreSQL 11 以降)
-- プロシージャは値を返さず、CALL 文で呼び出します。INOUT 引数で結果を受け取れます。

-- 呼び出し例: CALL sample_double(21);
CREATE OR REPLACE PROCEDURE sample_double(INOUT value integer)
LANGUAGE plpgsql
AS $$
BEGIN
  value := value * 2;
END;
$$;

-- ループと通知。呼び出し例: CALL sample_count_down(3);
CREATE OR REPLACE PROCEDURE sample_count_down(start_no integer)
LANGUAGE plpgsql
AS $$
DECLARE
  i integer;
BEGIN
  FOR i IN REVERSE start_no..1 LOOP
    RAISE NOTICE 'あと % 回', i;
  END LOOP;
END;
$$;
