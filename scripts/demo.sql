-- The demo database of the run command: a few schemas, tables with Japanese comments, a view,
-- functions, a sequence, an index and a trigger, enough to browse every part of the program.
CREATE SCHEMA sales;
CREATE SCHEMA hr;
CREATE SCHEMA "Inventory";
COMMENT ON SCHEMA sales IS '販売管理';
COMMENT ON SCHEMA hr IS '人事';

CREATE TABLE hr.department (
  dept_id   integer PRIMARY KEY,
  dept_name varchar(40) NOT NULL UNIQUE
);
COMMENT ON TABLE hr.department IS '部署マスタ';
COMMENT ON COLUMN hr.department.dept_id IS '部署ID';
COMMENT ON COLUMN hr.department.dept_name IS '部署名';

CREATE TABLE hr.employee (
  emp_id    serial PRIMARY KEY,
  emp_name  varchar(60) NOT NULL,
  dept_id   integer REFERENCES hr.department,
  hired_on  date NOT NULL DEFAULT current_date,
  salary    numeric(10, 2) CHECK (salary >= 0)
);
COMMENT ON TABLE hr.employee IS '社員';
COMMENT ON COLUMN hr.employee.emp_name IS '氏名';
COMMENT ON COLUMN hr.employee.hired_on IS '入社日';
CREATE INDEX employee_dept_idx ON hr.employee (dept_id);

CREATE TABLE sales.customer (
  customer_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name        text NOT NULL,
  kana        text,
  created_at  timestamptz NOT NULL DEFAULT now()
);
COMMENT ON TABLE sales.customer IS '顧客';
COMMENT ON COLUMN sales.customer.kana IS '顧客名カナ';

CREATE SEQUENCE sales.order_no_seq START 1000;
CREATE TABLE sales.orders (
  order_no    integer PRIMARY KEY DEFAULT nextval('sales.order_no_seq'),
  customer_id bigint NOT NULL REFERENCES sales.customer,
  ordered_at  timestamptz NOT NULL DEFAULT now(),
  amount      numeric(12, 0) NOT NULL,
  note        text
);
COMMENT ON TABLE sales.orders IS '受注';
COMMENT ON COLUMN sales.orders.amount IS '金額（税込）';

CREATE TABLE "Inventory"."Item" (
  "ItemCode" varchar(20) PRIMARY KEY,
  "名称"     text NOT NULL,
  stock      integer NOT NULL DEFAULT 0
);
COMMENT ON TABLE "Inventory"."Item" IS '在庫品目';

CREATE VIEW sales.customer_totals AS
  SELECT c.customer_id, c.name, count(o.order_no) AS orders, coalesce(sum(o.amount), 0) AS total
    FROM sales.customer c LEFT JOIN sales.orders o USING (customer_id)
   GROUP BY c.customer_id, c.name;
COMMENT ON VIEW sales.customer_totals IS '顧客別売上集計';

CREATE FUNCTION sales.order_total(p_customer bigint) RETURNS numeric
  LANGUAGE sql STABLE AS
$$ SELECT coalesce(sum(amount), 0) FROM sales.orders WHERE customer_id = p_customer $$;
COMMENT ON FUNCTION sales.order_total(bigint) IS '顧客の受注合計';

CREATE FUNCTION sales.touch_note() RETURNS trigger LANGUAGE plpgsql AS
$$
BEGIN
  -- 備考が空なら既定の文言を入れる
  IF NEW.note IS NULL THEN
    NEW.note := '（備考なし）';
  END IF;
  RETURN NEW;
END;
$$;
CREATE TRIGGER orders_touch_note BEFORE INSERT ON sales.orders
  FOR EACH ROW EXECUTE FUNCTION sales.touch_note();

INSERT INTO hr.department VALUES (10, '営業部'), (20, '開発部'), (30, '総務部');
INSERT INTO hr.employee (emp_name, dept_id, hired_on, salary) VALUES
  ('山田 太郎', 10, '2019-04-01', 320000), ('佐藤 花子', 20, '2021-10-01', 350000),
  ('鈴木 一郎', 30, '2015-04-01', 410000);
INSERT INTO sales.customer (name, kana) VALUES
  ('株式会社サンプル', 'カブシキガイシャサンプル'), ('見本商事', 'ミホンショウジ');
INSERT INTO sales.orders (customer_id, amount) VALUES (1, 12000), (1, 5400), (2, 99800);
INSERT INTO "Inventory"."Item" VALUES ('A-001', 'ボールペン', 120), ('B-010', 'ノート', 40);

-- Shipments, partitioned by month: the table editor's partition page lists the months, its
-- dependency page the sequence of its numbers on one side, the months, the view and the index
-- over it on the other.
CREATE SEQUENCE sales.shipment_no_seq;
CREATE TABLE sales.shipment (
  shipment_id integer NOT NULL DEFAULT nextval('sales.shipment_no_seq'),
  order_no    integer NOT NULL REFERENCES sales.orders,
  shipped_on  date NOT NULL,
  carrier     text,
  PRIMARY KEY (shipment_id, shipped_on)
) PARTITION BY RANGE (shipped_on);
COMMENT ON TABLE sales.shipment IS '出荷';
CREATE TABLE sales.shipment_2024_01 PARTITION OF sales.shipment
  FOR VALUES FROM ('2024-01-01') TO ('2024-02-01');
CREATE TABLE sales.shipment_2024_02 PARTITION OF sales.shipment
  FOR VALUES FROM ('2024-02-01') TO ('2024-03-01');
CREATE TABLE sales.shipment_2024_03 PARTITION OF sales.shipment
  FOR VALUES FROM ('2024-03-01') TO ('2024-04-01');
CREATE INDEX shipment_order_idx ON sales.shipment (order_no);
CREATE VIEW sales.shipment_by_carrier AS
  SELECT carrier, count(*) AS shipments FROM sales.shipment GROUP BY carrier;
COMMENT ON VIEW sales.shipment_by_carrier IS '運送会社別出荷数';
CREATE POLICY shipment_this_year ON sales.shipment USING (shipped_on >= date '2024-01-01');
GRANT SELECT ON sales.shipment TO PUBLIC;
INSERT INTO sales.shipment VALUES
  (1, 1000, '2024-01-15', 'ヤマト'), (2, 1001, '2024-02-03', '佐川'), (3, 1002, '2024-03-20', 'ヤマト');
