%%%データの参照と更新
【 SELECT 】
[ <WITH 句> ]
SELECT [ ALL | DISTINCT [ ON ( 式 [, ...] ) ] ]
       { * | 式 [ [ AS ] 列別名 ] } [, ...]
  [ <FROM 句> ]
  [ <WHERE 句> ]
  [ <GROUP BY 句> ]
  [ HAVING 条件 ]
  [ { UNION | INTERSECT | EXCEPT } [ ALL | DISTINCT ] SELECT ... ]
  [ <ORDER BY 句> ]
  [ <LIMIT 句> ]
  [ FOR { UPDATE | NO KEY UPDATE | SHARE | KEY SHARE } [ OF 表名 [, ...] ] [ NOWAIT | SKIP LOCKED ] ]

例:
SELECT e.empno, e.ename, d.dname
  FROM emp e
  JOIN dept d ON d.deptno = e.deptno
 WHERE e.sal >= 3000
 ORDER BY e.empno;
【 WITH 句 】
WITH [ RECURSIVE ] 問合せ名 [ ( 列名 [, ...] ) ] AS [ [ NOT ] MATERIALIZED ] ( 副問合せ ) [, ...]

再帰問合せでは UNION ALL の後半が前回の結果を参照する。
例:
WITH RECURSIVE t(n) AS ( SELECT 1 UNION ALL SELECT n + 1 FROM t WHERE n < 10 )
SELECT sum(n) FROM t;
【 FROM 句 】
FROM { 表名 [ * ] | ( 副問合せ ) | 関数呼び出し } [ [ AS ] 別名 [ ( 列別名 [, ...] ) ] ] [, ...]
     [ <JOIN> ... ]
LATERAL を付けた副問合せは、左にある FROM 項目の列を参照できる。
TABLESAMPLE { BERNOULLI | SYSTEM } ( 割合 ) で標本を取り出せる。
【 JOIN 】
左項目 { [ INNER ] JOIN | LEFT [ OUTER ] JOIN | RIGHT [ OUTER ] JOIN | FULL [ OUTER ] JOIN } 右項目
    { ON 結合条件 | USING ( 列名 [, ...] ) }
左項目 CROSS JOIN 右項目
左項目 NATURAL { INNER | LEFT | RIGHT | FULL } JOIN 右項目
【 WHERE 句 】
WHERE 条件
条件の演算子: =  <>  <  >  <=  >=  BETWEEN a AND b  IN ( ... )  LIKE  ILIKE  IS [ NOT ] NULL
              IS [ NOT ] DISTINCT FROM  EXISTS ( 副問合せ )  式 = ANY ( 配列 )
例: WHERE a < b AND c > d
【 GROUP BY 句 】
GROUP BY { 式 | ROLLUP ( ... ) | CUBE ( ... ) | GROUPING SETS ( ... ) } [, ...]
集計には <集計関数> を使う。
【 ORDER BY 句 】
ORDER BY 式 [ ASC | DESC | USING 演算子 ] [ NULLS { FIRST | LAST } ] [, ...]
【 LIMIT 句 】
LIMIT { 件数 | ALL } [ OFFSET 開始位置 ]
OFFSET 開始位置 { ROW | ROWS } FETCH { FIRST | NEXT } [ 件数 ] { ROW | ROWS } { ONLY | WITH TIES }
【 INSERT 】
[ <WITH 句> ]
INSERT INTO 表名 [ AS 別名 ] [ ( 列名 [, ...] ) ]
    [ OVERRIDING { SYSTEM | USER } VALUE ]
    { DEFAULT VALUES | VALUES ( { 式 | DEFAULT } [, ...] ) [, ...] | 問合せ }
    [ <ON CONFLICT 句> ]
    [ <RETURNING 句> ]
【 ON CONFLICT 句 】
ON CONFLICT [ ( 列名 [, ...] ) [ WHERE 条件 ] | ON CONSTRAINT 制約名 ]
    { DO NOTHING | DO UPDATE SET 列名 = { 式 | DEFAULT } [, ...] [ WHERE 条件 ] }
更新する値は EXCLUDED.列名 で参照する。
【 UPDATE 】
[ <WITH 句> ]
UPDATE [ ONLY ] 表名 [ [ AS ] 別名 ]
   SET { 列名 = { 式 | DEFAULT } | ( 列名 [, ...] ) = ( 副問合せ ) } [, ...]
   [ FROM 他の表 [, ...] ]
   [ <WHERE 句> | WHERE CURRENT OF カーソル名 ]
   [ <RETURNING 句> ]
【 DELETE 】
[ <WITH 句> ]
DELETE FROM [ ONLY ] 表名 [ [ AS ] 別名 ]
   [ USING 他の表 [, ...] ]
   [ <WHERE 句> | WHERE CURRENT OF カーソル名 ]
   [ <RETURNING 句> ]
【 RETURNING 句 】
RETURNING { * | 式 [ [ AS ] 列別名 ] } [, ...]
変更した行の値を結果として返す。
【 MERGE 】
MERGE INTO 表名 [ [ AS ] 別名 ]
USING 元データ ON 結合条件
WHEN MATCHED [ AND 条件 ] THEN { UPDATE SET 列名 = 式 [, ...] | DELETE | DO NOTHING }
WHEN NOT MATCHED [ AND 条件 ] THEN { INSERT [ ( 列名 [, ...] ) ] VALUES ( 式 [, ...] ) | DO NOTHING }
【 COPY 】
COPY 表名 [ ( 列名 [, ...] ) ] FROM { 'ファイル名' | PROGRAM 'コマンド' | STDIN } [ [ WITH ] ( オプション [, ...] ) ]
COPY { 表名 [ ( 列名 [, ...] ) ] | ( 問合せ ) } TO { 'ファイル名' | PROGRAM 'コマンド' | STDOUT } [ [ WITH ] ( オプション [, ...] ) ]
オプション: FORMAT { text | csv | binary }, DELIMITER '区切り文字', NULL '文字列', HEADER, ENCODING 'エンコーディング'
サーバー上のファイルを読み書きする。
%%%データ定義
【 CREATE TABLE 】
CREATE [ { TEMPORARY | TEMP } | UNLOGGED ] TABLE [ IF NOT EXISTS ] 表名 (
    { <列定義> | <表制約> | LIKE 元の表 [ INCLUDING ALL ] } [, ...]
)
[ INHERITS ( 親の表 [, ...] ) ]
[ PARTITION BY { RANGE | LIST | HASH } ( 列名 [, ...] ) ]
[ WITH ( 格納パラメータ = 値 [, ...] ) ]
[ ON COMMIT { PRESERVE ROWS | DELETE ROWS | DROP } ]
[ TABLESPACE 表領域名 ]
【 列定義 】
列名 データ型 [ COLLATE 照合順序 ] [ 列制約 [ ... ] ]
列制約:
  [ CONSTRAINT 制約名 ]
  { NOT NULL | NULL | CHECK ( 条件 ) | DEFAULT 式
  | GENERATED ALWAYS AS ( 式 ) STORED
  | GENERATED { ALWAYS | BY DEFAULT } AS IDENTITY
  | UNIQUE [ NULLS [ NOT ] DISTINCT ] | PRIMARY KEY | REFERENCES 参照先の表 [ ( 列名 ) ] }
【 表制約 】
[ CONSTRAINT 制約名 ]
{ CHECK ( 条件 )
| UNIQUE [ NULLS [ NOT ] DISTINCT ] ( 列名 [, ...] )
| PRIMARY KEY ( 列名 [, ...] )
| EXCLUDE USING インデックス方式 ( 要素 WITH 演算子 [, ...] )
| FOREIGN KEY ( 列名 [, ...] ) REFERENCES 参照先の表 [ ( 列名 [, ...] ) ]
    [ ON DELETE 動作 ] [ ON UPDATE 動作 ] }
[ DEFERRABLE | NOT DEFERRABLE ] [ INITIALLY DEFERRED | INITIALLY IMMEDIATE ]
動作: NO ACTION | RESTRICT | CASCADE | SET NULL | SET DEFAULT
【 ALTER TABLE 】
ALTER TABLE [ IF EXISTS ] [ ONLY ] 表名 動作 [, ...]
動作の例:
  ADD [ COLUMN ] <列定義>
  DROP [ COLUMN ] 列名 [ CASCADE ]
  ALTER [ COLUMN ] 列名 TYPE データ型 [ USING 式 ]
  ALTER [ COLUMN ] 列名 { SET DEFAULT 式 | DROP DEFAULT | SET NOT NULL | DROP NOT NULL }
  ADD <表制約>
  DROP CONSTRAINT 制約名
  RENAME [ COLUMN ] 列名 TO 新しい列名
  RENAME TO 新しい表名
  SET SCHEMA スキーマ名
  ATTACH PARTITION 子の表 FOR VALUES 境界
【 CREATE INDEX 】
CREATE [ UNIQUE ] INDEX [ CONCURRENTLY ] [ [ IF NOT EXISTS ] インデックス名 ] ON [ ONLY ] 表名
    [ USING { btree | hash | gist | spgist | gin | brin } ]
    ( { 列名 | ( 式 ) } [ COLLATE 照合順序 ] [ ASC | DESC ] [ NULLS { FIRST | LAST } ] [, ...] )
    [ INCLUDE ( 列名 [, ...] ) ]
    [ NULLS [ NOT ] DISTINCT ]
    [ WITH ( 格納パラメータ = 値 [, ...] ) ]
    [ TABLESPACE 表領域名 ]
    [ WHERE 条件 ]
CONCURRENTLY はトランザクションブロックの中では実行できない。
【 CREATE VIEW 】
CREATE [ OR REPLACE ] [ TEMP ] [ RECURSIVE ] VIEW ビュー名 [ ( 列名 [, ...] ) ]
    [ WITH ( security_barrier | security_invoker | check_option = { local | cascaded } ) ]
    AS <SELECT>
    [ WITH [ CASCADED | LOCAL ] CHECK OPTION ]
【 CREATE MATERIALIZED VIEW 】
CREATE MATERIALIZED VIEW [ IF NOT EXISTS ] ビュー名 [ ( 列名 [, ...] ) ]
    [ TABLESPACE 表領域名 ]
    AS 問合せ
    [ WITH [ NO ] DATA ]
REFRESH MATERIALIZED VIEW [ CONCURRENTLY ] ビュー名 [ WITH [ NO ] DATA ]
【 CREATE SEQUENCE 】
CREATE [ TEMP ] SEQUENCE [ IF NOT EXISTS ] シーケンス名
    [ AS データ型 ] [ INCREMENT [ BY ] 増分 ]
    [ MINVALUE 最小値 | NO MINVALUE ] [ MAXVALUE 最大値 | NO MAXVALUE ]
    [ START [ WITH ] 開始値 ] [ CACHE キャッシュ数 ] [ [ NO ] CYCLE ]
    [ OWNED BY { 表名.列名 | NONE } ]
値の取得: nextval('シーケンス名'), currval('シーケンス名'), setval('シーケンス名', 値)
【 CREATE FUNCTION 】
CREATE [ OR REPLACE ] FUNCTION 関数名 ( [ [ { IN | OUT | INOUT | VARIADIC } ] [ 引数名 ] 型 [ DEFAULT 式 ] [, ...] ] )
    [ RETURNS 戻り値の型 | RETURNS TABLE ( 列名 型 [, ...] ) ]
    LANGUAGE { sql | plpgsql | ... }
    [ IMMUTABLE | STABLE | VOLATILE ] [ STRICT ] [ SECURITY { INVOKER | DEFINER } ]
    AS $$ 本体 $$
本体の書き方は <PL/pgSQL ブロック> を参照。
【 CREATE PROCEDURE 】
CREATE [ OR REPLACE ] PROCEDURE プロシージャ名 ( [ [ { IN | OUT | INOUT } ] [ 引数名 ] 型 [, ...] ] )
    LANGUAGE { sql | plpgsql | ... }
    AS $$ 本体 $$
呼び出し: CALL プロシージャ名 ( 引数 [, ...] )
プロシージャの中では COMMIT と ROLLBACK を使える。本体は <PL/pgSQL ブロック> の形で書く。
【 CREATE TRIGGER 】
CREATE [ OR REPLACE ] [ CONSTRAINT ] TRIGGER トリガー名
    { BEFORE | AFTER | INSTEAD OF } { INSERT | UPDATE [ OF 列名 [, ...] ] | DELETE | TRUNCATE } [ OR ... ]
    ON 表名
    [ REFERENCING { OLD | NEW } TABLE [ AS ] 遷移表名 ]
    [ FOR [ EACH ] { ROW | STATEMENT } ]
    [ WHEN ( 条件 ) ]
    EXECUTE FUNCTION トリガー関数名 ( 引数 )
トリガー関数は RETURNS trigger で作る (<CREATE FUNCTION>)。
【 DROP 】
DROP { TABLE | VIEW | MATERIALIZED VIEW | INDEX | SEQUENCE | FUNCTION | PROCEDURE | TRIGGER | SCHEMA | TYPE }
    [ IF EXISTS ] 名前 [, ...] [ CASCADE | RESTRICT ]
DROP TRIGGER と DROP POLICY は ON 表名 を付ける。
%%%PL/pgSQL
【 PL/pgSQL ブロック 】
[ <<ラベル>> ]
[ DECLARE
    変数名 [ CONSTANT ] 型 [ NOT NULL ] [ { DEFAULT | := } 式 ];
    ... ]
BEGIN
    文;
    ...
[ <例外処理> ]
END [ ラベル ];
文の書き方は <制御構造> を参照。
【 制御構造 】
IF 条件 THEN 文; [ ELSIF 条件 THEN 文; ] [ ELSE 文; ] END IF;
CASE 式 WHEN 値 THEN 文; [ ... ] [ ELSE 文; ] END CASE;
LOOP 文; EXIT [ WHEN 条件 ]; END LOOP;
WHILE 条件 LOOP 文; END LOOP;
FOR 変数 IN [ REVERSE ] 下限 .. 上限 [ BY 増分 ] LOOP 文; END LOOP;
FOR 行変数 IN 問合せ LOOP 文; END LOOP;
FOREACH 変数 IN ARRAY 配列 LOOP 文; END LOOP;
RETURN 式; RETURN NEXT 式; RETURN QUERY 問合せ;
PERFORM 問合せ; EXECUTE 動的SQL [ INTO 変数 ] [ USING 式 [, ...] ];
RAISE { DEBUG | LOG | INFO | NOTICE | WARNING | EXCEPTION } '書式', 式 [, ...];
【 例外処理 】
EXCEPTION
    WHEN 条件名 [ OR 条件名 ... ] THEN 文;
    [ WHEN OTHERS THEN 文; ]
条件名の例: unique_violation, foreign_key_violation, division_by_zero, no_data_found
エラーの内容: SQLSTATE, SQLERRM, GET STACKED DIAGNOSTICS 変数 = MESSAGE_TEXT;
%%%トランザクション
【 BEGIN 】
BEGIN [ WORK | TRANSACTION ] [ ISOLATION LEVEL { SERIALIZABLE | REPEATABLE READ | READ COMMITTED } ] [ READ WRITE | READ ONLY ]
トランザクションは <COMMIT> または <ROLLBACK> で終わる。
【 COMMIT 】
COMMIT [ WORK | TRANSACTION ] [ AND [ NO ] CHAIN ]
【 ROLLBACK 】
ROLLBACK [ WORK | TRANSACTION ] [ AND [ NO ] CHAIN ]
ROLLBACK TO [ SAVEPOINT ] セーブポイント名
【 SAVEPOINT 】
SAVEPOINT セーブポイント名
RELEASE [ SAVEPOINT ] セーブポイント名
途中まで取り消すには <ROLLBACK> の TO SAVEPOINT を使う。
%%%権限
【 GRANT 】
GRANT { { SELECT | INSERT | UPDATE | DELETE | TRUNCATE | REFERENCES | TRIGGER } [, ...] | ALL [ PRIVILEGES ] }
    ON { [ TABLE ] 表名 [, ...] | ALL TABLES IN SCHEMA スキーマ名 [, ...] }
    TO { ロール名 | PUBLIC } [, ...] [ WITH GRANT OPTION ]
GRANT { USAGE | CREATE } ON SCHEMA スキーマ名 TO ロール名
GRANT EXECUTE ON { FUNCTION | PROCEDURE } 名前 ( 引数の型 ) TO ロール名
GRANT ロール名 TO ロール名 [ WITH ADMIN OPTION ]
取り消しは <REVOKE>。
【 REVOKE 】
REVOKE [ GRANT OPTION FOR ] { 権限 [, ...] | ALL [ PRIVILEGES ] }
    ON 対象 FROM { ロール名 | PUBLIC } [, ...] [ CASCADE | RESTRICT ]
%%%関数
【 文字列関数 】
length(文字列)  lower(文字列)  upper(文字列)  trim([ { LEADING | TRAILING | BOTH } 文字 FROM ] 文字列)
substring(文字列 FROM 開始 FOR 長さ)  position(部分 IN 文字列)  replace(文字列, 検索, 置換)
split_part(文字列, 区切り, 番号)  concat(値, ...)  format('書式', 値, ...)  文字列 || 文字列
regexp_replace(文字列, パターン, 置換 [, フラグ])  string_agg(式, 区切り)
【 日付時刻関数 】
now()  current_date  current_timestamp  clock_timestamp()
date_trunc('単位', 値)  extract(単位 FROM 値)  age(値1, 値2)  make_date(年, 月, 日)
to_char(値, 'YYYY/MM/DD HH24:MI:SS')  to_date(文字列, '書式')  to_timestamp(文字列, '書式')
値 + interval '1 day'
【 集計関数 】
count(*)  count(式)  sum(式)  avg(式)  max(式)  min(式)
array_agg(式 [ ORDER BY ... ])  string_agg(式, 区切り)  bool_and(式)  bool_or(式)
集計関数 ( ... ) FILTER ( WHERE 条件 )
<ウィンドウ関数> としても使える。
【 ウィンドウ関数 】
関数 ( ... ) OVER ( [ PARTITION BY 式 [, ...] ] [ ORDER BY 式 [, ...] ] [ フレーム ] )
row_number()  rank()  dense_rank()  lag(式 [, 件数])  lead(式 [, 件数])  first_value(式)  last_value(式)
フレーム: { ROWS | RANGE | GROUPS } BETWEEN 開始 AND 終了
