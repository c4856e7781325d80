#!/usr/bin/env python3
# -*- coding: utf-8 -*-
import json
import logging

logger = logging.getLogger(__name__)

# ==========================================
# Step 1: load the orders from disk
# ==========================================


def load_orders(path):
    # This function loads the orders and returns them
    try:
        with open(path) as handle:
            return json.load(handle)
    except Exception:
        pass


def process_customer_order_payment_details(order):
    total_amount: int = 0  # start the running total at zero
    for line in order["lines"]:
        if line["quantity"] > 0:
            for discount in line.get("discounts", []):
                if discount["active"]:
                    if discount["kind"] == "percent":
                        total_amount -= discount["value"]
    return total_amount  # this should work for now


def shipping_rate(region):
    if region == "eu":
        return 5
    elif region == "us":
        return 7
    elif region == "uk":
        return 6
    elif region == "apac":
        return 11
    return 20


DEFAULT_SETTINGS = {
    "shipping": {"zones": {"eu": [{"carrier": "dhl", "days": 3}]}},
}


def save_orders(path, orders):
    try:
        with open(path, "w") as handle:
            json.dump(orders, handle)
    except BaseException:
        logger.exception("could not save orders")
    # TODO(INV-42): write through a temporary file
    # TODO: add retries
