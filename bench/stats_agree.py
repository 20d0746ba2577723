#!/usr/bin/python3
"""The statistics figures of a date range worked out apart from the program, for bench/stats_agree.

Reads the raw rows of the ledger with Python's sqlite3 module, adds them as decimals (each stored value taken as the
shortest decimal that reads back as the stored double, as it was typed) and rounds each figure once with the money
rule: two decimals, halves away from zero. Prints one JSON object.

usage: stats_agree.py DATABASE BEGIN END     (yyyy-mm-dd, or "-" for no bound)
"""
import json
import sqlite3
import sys
from collections import defaultdict
from decimal import ROUND_HALF_UP, Decimal

CENT = Decimal("0.01")


def dec(v):
    if v is None:
        return Decimal(0)
    if isinstance(v, float):
        return Decimal(repr(v))
    return Decimal(str(v))


def money(d):
    # ROUND_HALF_UP of decimal rounds halves away from zero, negatives too.
    return str(d.quantize(CENT, rounding=ROUND_HALF_UP))


def where(column, begin, end):
    parts, values = [], []
    if begin:
        parts.append(f"{column} >= ?")
        values.append(begin + " 00:00:00")
    if end:
        parts.append(f"{column} <= ?")
        values.append(end + " 23:59:59")
    return (" and ".join(parts) or "1 = 1"), values


def main():
    path, begin, end = sys.argv[1], sys.argv[2], sys.argv[3]
    begin = None if begin == "-" else begin
    end = None if end == "-" else end
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    out = {}

    # Sale lines: per goods item the amount and the gross profit (money - quantity x unit cost, a missing cost 0);
    # per month the amount.
    cond, vals = where("m.SaleDate", begin, end)
    goods_money = defaultdict(Decimal)
    goods_profit = defaultdict(Decimal)
    goods_amount = defaultdict(Decimal)
    month_money = defaultdict(Decimal)
    customer_lines = defaultdict(Decimal)
    customer_profit = defaultdict(Decimal)
    total_money = Decimal(0)
    total_cost = Decimal(0)
    for goods, amount, line_money, cost, date, cid in db.execute(
        "select l.GoodsLibId, l.SaleSlaveAmount, l.SaleSlaveMoney, l.srefDef1, m.SaleDate, m.CustomID "
        f"from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo where {cond}",
        vals,
    ):
        key = str(goods)
        line_cost = dec(amount) * dec(cost)
        goods_money[key] += dec(line_money)
        goods_profit[key] += dec(line_money) - line_cost
        goods_amount[key] += dec(amount)
        month_money[str(date)[:7]] += dec(line_money)
        customer_lines[str(cid) if cid is not None else ""] += dec(line_money)
        customer_profit[str(cid) if cid is not None else ""] += dec(line_money) - line_cost
        total_money += dec(line_money)
        total_cost += line_cost
    out["goods"] = {k: [money(goods_money[k]), money(goods_profit[k])] for k in goods_money}
    out["goodsTotal"] = [money(total_money), money(total_money - total_cost)]
    out["amountTotal"] = money(sum(goods_amount.values(), Decimal(0)))
    out["customerLines"] = {k: money(v) for k, v in customer_lines.items()}
    out["months"] = {k: money(v) for k, v in month_money.items()}
    out["sales"] = money(total_money)
    out["cost"] = money(total_cost)
    out["grossProfit"] = money(total_money - total_cost)

    # Sales per customer: amount, received, open, and the gross profit of their lines.
    cond, vals = where("SaleDate", begin, end)
    per_customer = defaultdict(lambda: [Decimal(0)] * 4)
    totals = [Decimal(0)] * 4
    for cid, *figures in db.execute(
        "select CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY from S_SaleMaster " f"where {cond}", vals
    ):
        row = per_customer[str(cid) if cid is not None else ""]
        for i, f in enumerate(figures):
            row[i] += dec(f)
            totals[i] += dec(f)
    for k, row in per_customer.items():
        row[3] = customer_profit[k]
        totals[3] += customer_profit[k]
    out["customers"] = {k: [money(x) for x in v] for k, v in per_customer.items()}
    out["customerTotal"] = [money(x) for x in totals]

    # The sales list: sales of customers on file; its footers, the fee and the profit less the fee.
    listed = [Decimal(0)] * 5
    count = 0
    for figures in db.execute(
        "select m.SaleMoney, m.RECIEVEMONEY, m.NOTRECIEVEMONEY, m.mrefDef2, m.mrefDef1 from S_SaleMaster m "
        f"join S_CustomInfo c on c.CustomID = m.CustomID where {cond.replace('SaleDate', 'm.SaleDate')}",
        vals,
    ):
        count += 1
        values = [dec(f) for f in figures]
        values[4] -= values[3]
        listed = [a + b for a, b in zip(listed, values)]
    out["salesList"] = [str(count)] + [money(x) for x in listed]

    # Provinces: the sale amounts of the customers of each province (missing customers and provinces under "").
    places = {
        str(cid): ((p or ""), (c or ""))
        for cid, p, c in db.execute("select CustomId, CustomProvince, CustomCity from S_CustomInfo")
    }
    province = defaultdict(Decimal)
    city = defaultdict(Decimal)
    for cid, sale_money in db.execute(f"select CustomID, SaleMoney from S_SaleMaster where {cond}", vals):
        p, c = places.get(str(cid), ("", ""))
        province[p] += dec(sale_money)
        city[p + "\t" + c] += dec(sale_money)
    out["provinces"] = {k: money(v) for k, v in province.items()}
    out["cities"] = {k: money(v) for k, v in city.items()}
    out["provinceTotal"] = money(sum(province.values(), Decimal(0)))

    # Expenses per item and per month.
    cond, vals = where("PayoutDate", begin, end)
    items = defaultdict(Decimal)
    expense_months = defaultdict(Decimal)
    for name, amount, date in db.execute(
        f"select PayoutName, PayoutMoney, PayoutDate from S_PayoutList where {cond}", vals
    ):
        items[name or ""] += dec(amount)
        expense_months[str(date)[:7]] += dec(amount)
    out["expenseItems"] = {k: money(v) for k, v in items.items()}
    expenses = sum(items.values(), Decimal(0))
    out["expenses"] = money(expenses)
    out["expenseMonths"] = {k: money(v) for k, v in expense_months.items()}

    cond, vals = where("IncomeDate", begin, end)
    income = sum((dec(v) for (v,) in db.execute(f"select IncomeMoney from S_IncomeList where {cond}", vals)), Decimal(0))
    out["income"] = money(income)
    cond, vals = where("RECIEVEDATE", begin, end)
    received = sum(
        (dec(v) for (v,) in db.execute(f"select RECIEVEMONEY from S_RECIEVELIST where {cond}", vals)), Decimal(0)
    )
    out["received"] = money(received)
    stock = sum(
        (dec(s) * dec(p) for s, p in db.execute("select GoodsStock, LastPrice from S_GoodsLib")), Decimal(0)
    )
    out["stock"] = money(stock)
    profit = total_money - total_cost + income - expenses
    out["profit"] = money(profit)
    out["balance"] = money(received + income - expenses)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
