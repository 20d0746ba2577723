#!/usr/bin/env python3
"""Writes the hostile files of the file-reading checks into a folder, for trying them on the real program.

Usage: make_hostile_files.py FOLDER [NAME...]   (no names: all of them)

Workbooks come from bad_workbooks.py; the other files are written as bytes.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bad_workbooks  # noqa: E402


def shipper_nested(path, depth=1000000):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<发件人信息><MyNode><发件人姓名>')
        f.write('<a>' * depth + '张三' + '</a>' * depth)
        f.write('</发件人姓名><始发地>宁波</始发地></MyNode></发件人信息>\n')


LAYOUT = ('[Page]\nWidth={w}\nHeight={h}\nLeft=10\nTop=8\nRight=10\nBottom=8\nFontSize=9\n[Header]\n'
          'Line1=center;bold;14;[CompanyName]销售单\n[Lines]\nColumn1=序号;RowNo;10;center\n'
          'Column2=产品名称;GoodsName;55;left\nColumn3=数量;SaleSlaveAmount;18;right;{d}\n[Footer]\n'
          'Line1=left;bold;10;合计金额：[SaleMoney]\n')


def layout(path, w='240', h='140', d='2'):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(LAYOUT.format(w=w, h=h, d=d))


def layout_many_fields(path, count=60000):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('[Page]\nWidth=230\nHeight=127\nLeft=0\nTop=0\nRight=0\nBottom=0\n[Fields]\n')
        for i in range(1, count + 1):
            f.write('Field%d=fjrxm;%d;%d;10\n' % (i, i % 200, i % 120))


def layout_many_sections(path, count=60000):
    with open(path, 'w', encoding='utf-8') as f:
        for i in range(count):
            f.write('[S%d]\nKey=1\n' % i)
        f.write('[Page]\nWidth=230\nHeight=127\nLeft=0\nTop=0\nRight=0\nBottom=0\n[Fields]\nField1=fjrxm;26;24;11\n')


BUYER_FIELDS = ['订单编号', '买家会员名', '买家支付宝账号', '收货人姓名', '联系电话 ', '联系手机', '收货地址 ', '宝贝标题 ',
                '宝贝总数量', '宝贝种类 ', '买家实际支付金额', '订单创建时间', '订单付款时间 ', '买家应付货款', '买家应付邮费',
                '买家支付积分', '总金额', '返点积分', '买家实际支付积分', '订单状态', '买家留言', '运送方式', '物流单号 ',
                '物流公司', '订单备注', '店铺Id', '店铺名称', '订单关闭原因', '卖家服务费', '买家服务费', '发票抬头',
                '是否手机订单']


def buyer_row(i, name=None, mobile=None, address=None):
    values = {f: '' for f in BUYER_FIELDS}
    values['订单编号'] = '="%012d"' % (100000000000 + i)
    values['买家会员名'] = 'tb%d' % i
    values['买家支付宝账号'] = 'b%d@x.cn' % i
    values['收货人姓名'] = name if name is not None else '买家%d' % i
    values['联系电话 '] = "'0571-%08d" % (i % 100000000)
    values['联系手机'] = mobile if mobile is not None else "'139%08d" % (i % 100000000)
    values['收货地址 '] = (address if address is not None else
                        '浙江省 杭州市 西湖区 文三路%d号(310012)' % (i % 999))
    values['宝贝标题 '] = 'T恤 款式%d' % (i % 30)
    values['宝贝总数量'] = str(1 + i % 5)
    values['宝贝种类 '] = '1'
    values['买家实际支付金额'] = '%d.%02d' % (20 + i % 400, i % 100)
    values['订单创建时间'] = '2023-%02d-%02d 12:%02d:%02d' % (1 + i % 12, 1 + i % 28, i % 60, i % 60)
    values['订单状态'] = '交易成功'
    values['买家留言'] = '请尽快发货' if i % 3 == 0 else ''
    values['运送方式'] = '快递'
    return values


def csv_line(values):
    out = []
    for f in BUYER_FIELDS:
        v = values[f]
        if any(c in v for c in ',"\r\n'):
            v = '"' + v.replace('"', '""') + '"'
        out.append(v)
    return ','.join(out) + '\r\n'


def buyers(path, rows, special=None, encoding='gb18030'):
    with open(path, 'w', encoding=encoding, newline='') as f:
        f.write(','.join(BUYER_FIELDS) + '\r\n')
        for i in range(1, rows + 1):
            f.write(csv_line((special or {}).get(i, buyer_row(i))))


def buyers_long_values(path):
    buyers(path, 3, {1: buyer_row(1, name='名' * 300), 2: buyer_row(2, mobile='1' * 400),
                     3: buyer_row(3, address='浙江省 杭州市 西湖区 ' + '路' * 4980 + '(310012)')})


def commas(path, megabytes=20):
    with open(path, 'w') as f:
        f.write(','.join(BUYER_FIELDS) + '\r\n')
        f.write(',' * (megabytes << 20))


def one_field(path, megabytes=20):
    with open(path, 'w') as f:
        f.write(','.join(BUYER_FIELDS) + '\r\n')
        f.write('"' + 'x' * (megabytes << 20) + '"\r\n')


def binary_numbers(path):
    # A workbook picked by mistake in place of a number list: an .xlsx is a zip archive.
    bad_workbooks.KINDS['wide-2000'](path)


FILES = {
    'Shipper.xml': shipper_nested,
    'xfd-wide.xlsx': bad_workbooks.KINDS['xfd-titles'],
    'merged-1m.xlsx': bad_workbooks.KINDS['merged-1m'],
    'merged-5m.xlsx': bad_workbooks.KINDS['merged-5m'],
    'rows-1048577.xlsx': bad_workbooks.KINDS['rows-past-the-grid'],
    'rows-1048577-dimension.xlsx': bad_workbooks.KINDS['dimension-past-the-grid'],
    'shared-129mb.xlsx': bad_workbooks.KINDS['shared-flood'],
    'SaleBill-decimals.rmf': lambda p: layout(p, d='2000000000'),
    'SaleBill-nan.rmf': lambda p: layout(p, w='nan'),
    'SaleBill-inf.rmf': lambda p: layout(p, h='inf'),
    'SaleBill-1e9.rmf': lambda p: layout(p, w='1e9'),
    'SaleBill-1e-300.rmf': lambda p: layout(p, w='1e-300'),
    'layout-60000-fields.ini': layout_many_fields,
    'layout-60000-sections.ini': layout_many_sections,
    'buyers-long-values.csv': buyers_long_values,
    'buyers-commas-20mb.csv': commas,
    'buyers-one-field-20mb.csv': one_field,
    'buyers-300000.csv': lambda p: buyers(p, 300000),
    'numbers-binary.txt': binary_numbers,
}

if __name__ == '__main__':
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or FILES:
        FILES[name](os.path.join(folder, name))
        print('%-28s %12d bytes' % (name, os.path.getsize(os.path.join(folder, name))))
