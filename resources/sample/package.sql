-- パッケージのサンプル (EnterpriseDB Advanced Server)
-- 仕様部で公開する変数とプログラムを宣言し、本体部で実装します。

CREATE OR REPLACE PACKAGE sample_pkg
IS
  counter INTEGER := 0;
  PROCEDURE add_count(n INTEGER);
  FUNCTION get_count RETURN INTEGER;
END sample_pkg;

CREATE OR REPLACE PACKAGE BODY sample_pkg
IS
  PROCEDURE add_count(n INTEGER)
  IS
  BEGIN
    counter := counter + n;
  END;

  FUNCTION get_count RETURN INTEGER
  IS
  BEGIN
    RETURN counter;
  END;
END sample_pkg;
