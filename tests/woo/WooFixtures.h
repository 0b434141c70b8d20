// WooCommerce REST API v3 answers as the shop sends them, for the record tests.
#pragma once

namespace tobrix::test {

// GET products?sku=HOOD-001, first element: a variable product.
inline constexpr const char* kVariableProductJson = R"json({
  "id": 794,
  "name": "Hoodie \"Classic\" O'Neill – Größe M",
  "slug": "hoodie-classic",
  "permalink": "https://shop.example.com/product/hoodie-classic/",
  "date_created": "2024-03-01T10:15:00",
  "date_created_gmt": "2024-03-01T08:15:00",
  "date_modified": "2024-04-11T09:02:41",
  "date_modified_gmt": "2024-04-11T07:02:41",
  "type": "variable",
  "status": "publish",
  "featured": true,
  "catalog_visibility": "visible",
  "description": "<p>Warm fleece hoodie. Don't tumble-dry.</p>\n",
  "short_description": "<p>Fleece hoodie</p>",
  "sku": "HOOD-001",
  "price": "45.00",
  "regular_price": "",
  "sale_price": "",
  "date_on_sale_from": null,
  "date_on_sale_from_gmt": null,
  "date_on_sale_to": null,
  "date_on_sale_to_gmt": null,
  "price_html": "<span class=\"woocommerce-Price-amount amount\">R&nbsp;45.00</span>",
  "on_sale": false,
  "purchasable": true,
  "total_sales": 12,
  "virtual": false,
  "downloadable": false,
  "downloads": [],
  "download_limit": -1,
  "download_expiry": -1,
  "external_url": "",
  "button_text": "",
  "tax_status": "taxable",
  "tax_class": "",
  "manage_stock": false,
  "stock_quantity": null,
  "stock_status": "instock",
  "backorders": "no",
  "backorders_allowed": false,
  "backordered": false,
  "sold_individually": false,
  "weight": "0.75",
  "dimensions": {"length": "30", "width": "25.5", "height": "4"},
  "shipping_required": true,
  "shipping_taxable": true,
  "shipping_class": "",
  "shipping_class_id": 0,
  "reviews_allowed": true,
  "average_rating": "4.50",
  "rating_count": 2,
  "related_ids": [31, 22, 369],
  "upsell_ids": [],
  "cross_sell_ids": [57],
  "parent_id": 0,
  "purchase_note": "",
  "categories": [
    {"id": 9, "name": "Clothing", "slug": "clothing"},
    {"id": 14, "name": "Hoodies & Sweaters", "slug": "hoodies"}
  ],
  "tags": [{"id": 33, "name": "Winter", "slug": "winter"}],
  "images": [
    {"id": 795, "date_created": "2024-03-01T10:14:51", "date_created_gmt": "2024-03-01T08:14:51",
     "date_modified": "2024-03-01T10:14:51", "date_modified_gmt": "2024-03-01T08:14:51",
     "src": "https://shop.example.com/wp-content/uploads/2024/03/hoodie-front.jpg", "name": "hoodie-front", "alt": "Front"},
    {"id": 799, "date_created": "2024-03-01T10:14:53", "date_created_gmt": "2024-03-01T08:14:53",
     "date_modified": "2024-03-01T10:14:53", "date_modified_gmt": "2024-03-01T08:14:53",
     "src": "https://shop.example.com/wp-content/uploads/2024/03/hoodie-back.jpg", "name": "hoodie-back", "alt": ""}
  ],
  "attributes": [
    {"id": 6, "name": "Color", "position": 0, "visible": true, "variation": true, "options": ["Black", "Green"]},
    {"id": 0, "name": "Size", "position": 1, "visible": false, "variation": true, "options": ["S", "M", "L"]}
  ],
  "default_attributes": [{"id": 6, "name": "Color", "option": "Black"}],
  "variations": [796, 797, 798],
  "grouped_products": [],
  "menu_order": 0,
  "meta_data": [
    {"id": 1201, "key": "_erp_stock_code", "value": "HOOD-001"},
    {"id": 1202, "key": "_sizes_label", "value": ["S", "M", "Größe"]},
    {"id": 1203, "key": "_yoast_config", "value": {"noindex": 1}},
    {"id": 1204, "key": "_views", "value": 42}
  ],
  "_links": {"self": [{"href": "https://shop.example.com/wp-json/wc/v3/products/794"}]}
})json";

// GET products/794/variations/797: a variation as the service stages it
// (attribute options listed).
inline constexpr const char* kVariationJson = R"json({
  "id": 797,
  "parent_id": 794,
  "name": "Hoodie - Green",
  "type": "variation",
  "status": "publish",
  "sku": "HOOD-001-GRN",
  "price": "39.9",
  "regular_price": "45.00",
  "sale_price": "39.9",
  "date_on_sale_from": "2024-05-01T00:00:00",
  "date_on_sale_from_gmt": "2024-04-30T22:00:00",
  "date_on_sale_to": null,
  "on_sale": true,
  "manage_stock": true,
  "stock_quantity": 17,
  "stock_status": "instock",
  "weight": "",
  "dimensions": {"length": "", "width": "", "height": ""},
  "image": {"id": 800, "src": "https://shop.example.com/wp-content/uploads/2024/03/hoodie-green.jpg"},
  "attributes": [
    {"id": 6, "name": "Color", "position": 0, "visible": true, "variation": true, "options": ["Green", "Black"]},
    {"id": 7, "name": "Fabric", "position": 1, "visible": true, "variation": false}
  ],
  "default_attributes": [{"id": 6, "name": "Color", "option": "Green"}],
  "meta_data": []
})json";

// GET orders?status=processing, one element: line items, taxes, shipping,
// fees, coupons, refunds and meta data.
inline constexpr const char* kOrderJson = R"json({
  "id": 727,
  "parent_id": 0,
  "number": "727",
  "order_key": "wc_order_58d2d042d1d",
  "created_via": "checkout",
  "version": "8.7.0",
  "status": "processing",
  "currency": "ZAR",
  "date_created": "2024-05-14T14:30:11",
  "date_created_gmt": "2024-05-14T12:30:11",
  "date_modified": "2024-05-14T14:31:02",
  "date_modified_gmt": "2024-05-14T12:31:02",
  "discount_total": "10.00",
  "discount_tax": "1.50",
  "shipping_total": "60.00",
  "shipping_tax": "9.00",
  "cart_tax": "13.50",
  "total": "177.50",
  "total_tax": "22.50",
  "prices_include_tax": false,
  "customer_id": 26,
  "customer_ip_address": "196.21.4.7",
  "customer_user_agent": "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36",
  "customer_note": "Leave at the neighbour's gate; ring twice",
  "billing": {
    "first_name": "Siobhán", "last_name": "O'Reilly", "company": "", "address_1": "12 Kloof St",
    "address_2": "Unit 4", "city": "Cape Town", "state": "WC", "postcode": "8001", "country": "ZA",
    "email": "siobhan@example.com", "phone": "+27 82 555 0101"
  },
  "shipping": {
    "first_name": "Siobhán", "last_name": "O'Reilly", "company": "", "address_1": "12 Kloof St",
    "address_2": "Unit 4", "city": "Cape Town", "state": "WC", "postcode": "8001", "country": "ZA"
  },
  "payment_method": "payfast",
  "payment_method_title": "PayFast",
  "transaction_id": "PF-1234567",
  "date_paid": "2024-05-14T14:31:02",
  "date_paid_gmt": "2024-05-14T12:31:02",
  "date_completed": null,
  "date_completed_gmt": null,
  "cart_hash": "9b8f2b7e0c",
  "meta_data": [
    {"id": 13106, "key": "_billing_vat", "value": "4123456789"},
    {"id": 13107, "key": "_delivery_slots", "value": ["Mo 08–12", "Di 12–16"]},
    {"id": 13108, "key": "_gift", "value": {"wrap": true}},
    {"id": 13109, "key": "_points_used", "value": 5}
  ],
  "line_items": [
    {"id": 315, "name": "Hoodie - Green", "product_id": 794, "variation_id": 797, "quantity": 2,
     "tax_class": "", "subtotal": "79.80", "subtotal_tax": "11.97", "total": "71.82", "total_tax": "10.77",
     "taxes": [{"id": 1, "total": "10.77", "subtotal": "11.97"}],
     "meta_data": [{"id": 2870, "key": "pa_color", "value": "green", "display_key": "Color", "display_value": "Green"},
                   {"id": 2871, "key": "_engraving", "value": ["Für Zoë"]}],
     "sku": "HOOD-001-GRN", "price": 35.91, "image": {"id": "800", "src": ""}, "parent_name": "Hoodie"},
    {"id": 316, "name": "Beanie", "product_id": 22, "variation_id": 0, "quantity": "1",
     "tax_class": "reduced-rate", "subtotal": "18.00", "subtotal_tax": "2.70", "total": "16.20", "total_tax": "2.43",
     "taxes": [{"id": 1, "total": "2.43", "subtotal": "2.70"}],
     "meta_data": [], "sku": "BEAN-01", "price": 16.2}
  ],
  "tax_lines": [
    {"id": 318, "rate_code": "ZA-VAT-1", "rate_id": 1, "label": "VAT", "compound": false,
     "tax_total": "13.50", "shipping_tax_total": "9.00", "rate_percent": 15,
     "meta_data": [{"id": 2900, "key": "_source", "value": ["a", "b"]}, {"id": 2901, "key": "_note", "value": "std"}]},
    {"id": 319, "rate_code": "ZA-LEVY-2", "rate_id": "2", "label": "Levy", "compound": true,
     "tax_total": "0.00", "shipping_tax_total": "", "meta_data": []}
  ],
  "shipping_lines": [
    {"id": 317, "method_title": "Courier", "method_id": "flat_rate", "instance_id": "3", "total": "60.00", "total_tax": "9.00",
     "taxes": [{"id": 1, "total": "9", "subtotal": ""}],
     "meta_data": [{"id": 2880, "key": "Items", "value": "Hoodie - Green × 2, Beanie × 1"},
                   {"id": 2881, "key": "_boxes", "value": [1, 2]}]}
  ],
  "fee_lines": [
    {"id": 320, "name": "Gift wrap", "tax_class": "", "tax_status": "taxable", "amount": "15", "total": "15.00", "total_tax": "2.25",
     "taxes": [{"id": 1, "total": "2.25", "subtotal": ""}],
     "meta_data": [{"id": 2890, "key": "_wrap_colour", "value": "red"}]}
  ],
  "coupon_lines": [
    {"id": 321, "code": "winter10", "discount": "10.00", "discount_tax": "1.5",
     "meta_data": [{"id": 2895, "key": "coupon_data", "value": {"id": 41, "code": "winter10"}},
                   {"id": 2896, "key": "_tags", "value": ["x"]},
                   {"id": 2897, "key": "_source", "value": "newsletter"}]}
  ],
  "refunds": [{"id": 730, "reason": "Beanie out of stock", "total": "-18.63"}],
  "set_paid": false,
  "_links": {"self": [{"href": "https://shop.example.com/wp-json/wc/v3/orders/727"}]}
})json";

// A guest order: no customer account, not paid yet, no shipping address.
inline constexpr const char* kGuestOrderJson = R"json({
  "id": 731,
  "parent_id": 0,
  "number": "731",
  "order_key": "wc_order_kx81",
  "status": "pending",
  "currency": "ZAR",
  "date_created": "2024-05-15T08:00:00",
  "total": 12.5,
  "customer_id": 0,
  "billing": {"first_name": "Guest", "last_name": "Buyer", "email": "guest@example.com"},
  "payment_method": "bacs",
  "payment_method_title": "Direct bank transfer",
  "transaction_id": "",
  "date_paid": null,
  "date_paid_gmt": null,
  "line_items": [
    {"id": 400, "name": "Gift card", "product_id": 90, "variation_id": 0, "quantity": 1, "tax_class": "",
     "subtotal": "12.50", "subtotal_tax": "0.00", "total": "12.50", "total_tax": "0.00", "taxes": [], "meta_data": [],
     "sku": "GC-R125", "price": 12.5}
  ],
  "tax_lines": [],
  "shipping_lines": [],
  "fee_lines": [],
  "coupon_lines": [],
  "refunds": []
})json";

// GET customers/26.
inline constexpr const char* kCustomerJson = R"json({
  "id": 26,
  "date_created": "2023-11-02T17:41:08",
  "date_created_gmt": "2023-11-02T15:41:08",
  "date_modified": "2024-05-14T14:30:11",
  "date_modified_gmt": "2024-05-14T12:30:11",
  "email": "siobhan@example.com",
  "first_name": "Siobhán",
  "last_name": "O'Reilly",
  "role": "customer",
  "username": "siobhan.oreilly",
  "billing": {
    "first_name": "Siobhan", "last_name": "Reilly-Smith", "company": "Kloof Café", "address_1": "12 Kloof St",
    "address_2": "", "city": "Cape Town", "state": "WC", "postcode": "8001", "country": "ZA",
    "email": "accounts@kloofcafe.example", "phone": "+27 21 555 0199"
  },
  "shipping": {
    "first_name": "Liam", "last_name": "O'Reilly", "company": "", "address_1": "3 Bree St",
    "address_2": "", "city": "Cape Town", "state": "WC", "postcode": "8000", "country": "ZA"
  },
  "is_paying_customer": true,
  "avatar_url": "https://secure.gravatar.com/avatar/8eb1b522f60d11fa897de1dc6351b7e8?s=96&d=mm&r=g",
  "meta_data": [
    {"id": 501, "key": "_cell", "value": "0825550101"},
    {"id": 502, "key": "_interests", "value": ["Mode", "Küche"]},
    {"id": 503, "key": "_prefs", "value": {"sms": true}}
  ],
  "_links": {"self": [{"href": "https://shop.example.com/wp-json/wc/v3/customers/26"}]}
})json";

}  // namespace tobrix::test
