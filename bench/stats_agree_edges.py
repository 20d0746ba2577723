#!/usr/bin/python3
"""Adds edge cases of money to a generated database (tools/GenerateLargeDb), for bench/stats_agree.

Sales, receipts, income and expenses dated in June of a year whose amounts are half cents and three decimals, alone
and summed: lines of 1.005 and 110.675, quantities of three decimals times costs of three decimals, a sale's amount,
receipt and fee of three decimals, an expense of 3.695 without a name and a refund. Every day of June holds one such
sale, so that each range over June, the year and all dates sums them; three last lines (in June, in July and the
year before) take the sale amount (of the lines and of the sales) and quantity of June, of the year and of all dates each to a half cent whose
double lies below the half, where a sum rounded through its double loses a cent.

usage: stats_agree_edges.py DATABASE YEAR
"""
import sqlite3
import sys
from decimal import Decimal


def dec(v):
    return Decimal(repr(v)) if isinstance(v, float) else Decimal(str(v or 0))


def to_low_half(total):
    """The smallest step of thousandths taking `total` to a half cent whose double lies below it."""
    step = Decimal("0.001")
    delta = Decimal(0)
    while True:
        t = total + delta
        if (t * 100) % 1 == Decimal("0.5") and Decimal(float(t)) < t:
            return delta
        delta += step


def main():
    path, year = sys.argv[1], int(sys.argv[2])
    db = sqlite3.connect(path)
    goods = [g for (g,) in db.execute("select GoodsLibId from S_GoodsLib order by GoodsLibId limit 6")]
    customers = [c for (c,) in db.execute("select CustomID from S_CustomInfo order by CustomID limit 4")]
    # (quantity, money, unit cost) per line; each line's money or profit ends on a half cent or in three decimals.
    patterns = [
        [(1, 1.005, 0.0), (1, 110.675, 0.325)],
        [(1, 405.2, 0.0), (1, 0.025, 0.0), (0.5, 3.695, 2.005)],
        [(3, 0.003, 0.0), (1.125, 12.345, 4.444)],
        [(1, -1.005, 0.0), (2, 0.335, 0.0)],
    ]
    with db:
        for day in range(1, 31):
            no = f"EDGE{year}06{day:02d}"
            date = f"{year}-06-{day:02d} 10:00:00"
            lines = patterns[day % len(patterns)]
            money = sum(m for _, m, _ in lines)
            profit = sum(m - q * c for q, m, c in lines)
            received = round(money / 3, 3)
            fee = 0.005 * (day % 3)
            db.execute(
                "insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, mrefDef2, RECIEVEMONEY, "
                "NOTRECIEVEMONEY, SendDate) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (no, date, customers[day % len(customers)], round(money, 3), round(profit, 6), fee, received,
                 round(money - received, 3), date if day % 2 else None),
            )
            for i, (quantity, line_money, cost) in enumerate(lines):
                db.execute(
                    "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                    "srefDef1) values (?, ?, ?, ?, ?, ?)",
                    (no, goods[(day + i) % len(goods)], quantity, round(line_money / quantity, 3), line_money, cost),
                )
            db.execute(
                "insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)", (no, date, received)
            )
            db.execute(
                "insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)",
                (date, [None, "", "车费", "退款"][day % 4], [3.695, 0.005, 12.345, -1.005][day % 4]),
            )
            db.execute(
                "insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values (?, '利息', ?)", (date, 0.125)
            )

        for day, begin, end in [
            (f"{year}-06-30", f"{year}-06-01", f"{year}-06-30"),
            (f"{year}-07-01", f"{year}-01-01", f"{year}-12-31"),
            (f"{year - 1}-07-01", "0000", "9999"),
        ]:
            money, quantity = Decimal(0), Decimal(0)
            for a, m in db.execute(
                "select l.SaleSlaveAmount, l.SaleSlaveMoney from S_SaleSlave l join S_SaleMaster m "
                "on m.SaleNo = l.SaleNo where m.SaleDate >= ? and m.SaleDate <= ?",
                (begin + " 00:00:00", end + " 23:59:59"),
            ):
                money += dec(m)
                quantity += dec(a)
            add_money = to_low_half(money)
            add_quantity = to_low_half(quantity)
            sales = Decimal(0)
            for (v,) in db.execute(
                "select SaleMoney from S_SaleMaster where SaleDate >= ? and SaleDate <= ?",
                (begin + " 00:00:00", end + " 23:59:59"),
            ):
                sales += dec(v)
            add_sale = to_low_half(sales)
            no = "EDGE" + day.replace("-", "") + "T"
            db.execute(
                "insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, mrefDef2, RECIEVEMONEY, "
                "NOTRECIEVEMONEY, SendDate) values (?, ?, ?, ?, ?, 0, 0, ?, null)",
                (no, day + " 11:00:00", customers[0], float(add_sale), float(add_money), float(add_sale)),
            )
            db.execute(
                "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                "srefDef1) values (?, ?, ?, 0, ?, 0)",
                (no, goods[0], float(add_quantity), float(add_money)),
            )


if __name__ == "__main__":
    main()
