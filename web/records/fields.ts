// The field shapes every record is written with, their ranges taken from the sale limits.
import * as v from "valibot";
import { MAX_NET_CONTENT, MAX_PACK_QUANTITY, MAX_SALE_CENTS, MAX_UNIT_PRICE_CENTS } from "./saleLimits";
import { MAX_QUANTITY } from "./quantity";

/** A stock balance in thousandths of a unit: a negative balance is a sale made without stock. */
export const MAX_STOCK_MILLI = MAX_QUANTITY * 1000 * 1000;

/** Loyalty points a customer may hold. */
export const MAX_POINTS = 1_000_000_000;

/** A whole number of centavos from 0 to `max`. */
export const centsUpTo = (max: number) => v.pipe(v.number(), v.safeInteger(), v.minValue(0), v.maxValue(max));

/** An amount of a sale, a line, a payment or a balance. */
export const cents = centsUpTo(MAX_SALE_CENTS);

/** A unit price. */
export const priceCents = centsUpTo(MAX_UNIT_PRICE_CENTS);

/** An identifier: a text that is not empty. */
export const id = v.pipe(v.string(), v.minLength(1), v.maxLength(200));

export const text = v.string();

/** An instant in milliseconds since 1970. */
export const instant = v.pipe(v.number(), v.safeInteger(), v.minValue(0));

/** A whole count from `min` to `max`. */
export const whole = (min: number, max: number) => v.pipe(v.number(), v.safeInteger(), v.minValue(min), v.maxValue(max));

/** A quantity sold: above 0, at most `MAX_QUANTITY`. */
export const quantity = v.pipe(v.number(), v.finite(), v.gtValue(0), v.maxValue(MAX_QUANTITY));

export const stockMilli = whole(-MAX_STOCK_MILLI, MAX_STOCK_MILLI);

export const packQuantity = whole(1, MAX_PACK_QUANTITY);

export const netContent = v.pipe(v.number(), v.finite(), v.gtValue(0), v.maxValue(MAX_NET_CONTENT));

export const points = whole(0, MAX_POINTS);

/** An optional field that may also come as null. */
export const maybe = <S extends v.GenericSchema>(schema: S) => v.nullish(schema);
