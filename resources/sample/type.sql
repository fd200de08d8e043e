-- 型のサンプル

-- 複合型: 列の組を一つの値として扱います。
CREATE TYPE sample_address AS (
    zip_code    varchar(8),
    city        text,
    street      text
);

-- 列挙型: 決まった値の一覧から一つを選びます。
CREATE TYPE sample_status AS ENUM (
    'draft',
    'active',
    'closed'
);

-- 範囲型: 下限と上限の組を扱います。
CREATE TYPE sample_floatrange AS RANGE (
    SUBTYPE = float8,
    SUBTYPE_DIFF = float8mi
);

-- シェル型: 名前だけを先に作り、入出力関数を定義してから基本型として完成させます。
CREATE TYPE sample_shell;
